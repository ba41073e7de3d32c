// The sweep's plan, the shim's environment and record, the sites' source
// lines, and folders read back.
#include "tests/faults/faults.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/support/process.h"

namespace faults {

namespace {

namespace fs = std::filesystem;

// ChangedFiles skips this name on both sides, so the file may appear, vanish or change without
// being reported.
constexpr char kExtract[] = "tmp.kvr";

// The errors each intercepted function is made to fail with: those the
// system gives for it, EINTR only where a call can be interrupted, EAGAIN
// only where the descriptor is no regular file (the record tells), and a
// transfer of half the bytes (SHORT) for reads and writes.
struct FunctionErrors {
  // Compared with the name in the record, so it must be spelled as the shim passes it to Decide;
  // "new" there stands for the scalar, array and nothrow forms together.
  std::string_view function;
  // Each must be a name the shim's ReadPlan knows, or the run would go through with no call
  // failing.
  std::vector<std::string_view> errors;
};
const FunctionErrors kErrorsOf[] = {
    {"open", {"EIO", "ENOSPC", "ENOMEM", "EMFILE"}},
    {"read", {"EIO", "EINTR", "EAGAIN", "SHORT"}},
    {"write", {"EIO", "ENOSPC", "EINTR", "EAGAIN", "SHORT"}},
    {"lseek", {"EIO", "EINVAL"}},
    {"fstat", {"EIO", "ENOMEM"}},
    {"stat", {"EIO", "ENOMEM"}},
    {"lstat", {"EIO", "ENOMEM"}},
    {"fcntl", {"EIO", "EMFILE"}},
    {"flock", {"EIO", "ENOMEM"}},
    {"unlink", {"EIO", "EBUSY"}},
    {"close", {"EIO", "EINTR"}},
    {"ftruncate", {"EIO", "EINTR"}},
    {"tcsetattr", {"EIO", "EINTR"}},
    {"tcgetattr", {"EIO"}},
    {"tcflush", {"EIO"}},
    {"ioctl", {"EIO"}},
    {"poll", {"EINTR", "ENOMEM"}},
    {"pipe2", {"EMFILE"}},
    {"opendir", {"EMFILE", "ENOMEM"}},
    {"aligned_alloc", {"ENOMEM"}},
    {"new", {"ENOMEM"}},
};

// Lower case with no "0x", the form the shim writes in its record and reads back from
// KV_FAULT_SITE.
std::string Hex(uint64_t value) {
  std::ostringstream out;
  out << std::hex << value;
  return out.str();
}

// A call to the terminal or a pipe: one that fails for good there means the
// terminal has gone (the restore's own tests try that), which a session on
// its screen cannot follow.
bool OfTheTerminal(const Site& site) {
  static const std::string_view kTerminalCalls[] = {"tcsetattr", "tcgetattr", "tcflush", "ioctl",
                                                    "poll"};
  return site.stream || std::find(std::begin(kTerminalCalls), std::end(kTerminalCalls),
                                  site.function) != std::end(kTerminalCalls);
}

// The calls of one site that the sweep makes fail, each on its own run.
std::vector<Fault> FaultsAt(const Site& site) {
  std::vector<Fault> planned;
  auto plan = [&](std::string_view error, long nth, long times) {
    Fault fault;
    fault.site = site;
    fault.error = error;
    fault.nth = nth;
    fault.times = times;
    planned.push_back(fault);
  };
  // With 5 recorded calls and EIO, the short sweep plans calls 1 and 5, and the full sweep plans 1
  // to 5. A site called once gets one fault for each error, since its first call is also its last.
  for (std::string_view error : ErrorsOf(site)) {
    for (long nth = 1; nth <= site.calls; ++nth)
      if (FullSweep() || nth == 1 || nth == site.calls) plan(error, nth, 1);
    // The full sweep adds a run where every call from the first on fails. planned.back() is the
    // fault just planned for this same error, which relies on site.calls being at least 1; the
    // shim enters a site in its table only as it counts a call there.
    if (FullSweep() && !Resumable(planned.back()) && !OfTheTerminal(site)) plan(error, 1, 0);
  }
  return planned;
}

// Of addr2line's lines for an address (innermost first), those that lie in
// the reader's own source, as "Function file:line".
std::vector<std::string> OwnPlaces(const std::vector<std::string>& lines) {
  std::vector<std::string> own;
  for (std::string line : lines) {
    if (line.starts_with(" (inlined by) ")) line.erase(0, 14);
    // These go first, because the function's name is later cut at its first parenthesis and would
    // end at this one.
    for (size_t at; (at = line.find("(anonymous namespace)::")) != std::string::npos;)
      line.erase(at, 23);
    const size_t at = line.rfind(" at ");
    if (at == std::string::npos) continue;
    std::string where = line.substr(at + 4);
    // Absolute paths (system headers) and unknown places are dropped, so a place counts as the
    // reader's own only if its path was compiled in as relative.
    if (where.starts_with("/") || where.starts_with("??")) continue;
    // Both "./src/a.cpp:12" and "build/../src/a.cpp:12" become "src/a.cpp:12".
    if (const size_t dot = where.rfind("./"); dot != std::string::npos) where.erase(0, dot + 2);
    // Drops a trailing note such as " (discriminator 2)".
    if (const size_t paren = where.find(" ("); paren != std::string::npos) where.erase(paren);
    // "Foo::Bar(int) at ./src/a.cpp:12" gives "Foo::Bar src/a.cpp:12". A name without parameters
    // has no parenthesis, and the cut then falls at " at ".
    own.push_back(line.substr(0, std::min(at, line.find('('))) + " " + where);
  }
  return own;
}

// The function of an addr2line line in the C++ library's code, without its
// template arguments and parameters ("std::vector::_M_realloc_insert").
std::string LibraryFunction(std::string line) {
  if (line.starts_with(" (inlined by) ")) line.erase(0, 14);
  std::string name;
  int depth = 0;
  // Characters are kept only outside angle brackets, and a parenthesis inside template arguments
  // does not end the name: "std::vector<int, std::allocator<int> >::push_back(int const&)" gives
  // "std::vector::push_back".
  for (char c : line.substr(0, line.rfind(" at "))) {
    if (c == '(' && depth == 0) break;
    if (c == '<') ++depth;
    if (depth == 0) name += c;
    if (c == '>') --depth;
  }
  return name;
}

}  // namespace

// Whether a caller that simply tries again, or goes on with the rest, can get through. With times
// 0 every later call fails too, so no retry helps, whatever the error.
bool Resumable(const Fault& fault) {
  return fault.times != 0 &&
         (fault.error == "EINTR" || fault.error == "SHORT" || fault.error == "EAGAIN");
}

// Empty for a function with no row in the table, which leaves its sites without faults. EAGAIN is
// left out for regular files because the shim would pass such calls on uncounted.
std::vector<std::string_view> ErrorsOf(const Site& site) {
  std::vector<std::string_view> errors;
  for (const FunctionErrors& f : kErrorsOf)
    if (f.function == site.function)
      for (std::string_view error : f.errors)
        if (error != "EAGAIN" || site.stream) errors.push_back(error);
  return errors;
}

bool FullSweep() {
  const char* sweep = std::getenv("KV_FAULT_SWEEP");
  return sweep != nullptr && std::string_view(sweep) == "full";
}

// Each fault falls to exactly one shard, for shard from 0 to shards - 1; shards must not be 0. The
// choice rests on the fault's own key and not on its position: a hash of 10 among 4 shards goes to
// shard 2.
std::vector<Fault> PlanFor(const std::vector<Site>& sites, int shard, int shards) {
  std::vector<Fault> planned;
  for (const Site& site : sites) {
    for (Fault& fault : FaultsAt(site)) {
      const std::string key = fault.site.function + Hex(fault.site.call) + Hex(fault.site.caller) +
                              fault.error + std::to_string(fault.nth) + std::to_string(fault.times);
      if (std::hash<std::string>{}(key) % size_t(shards) == size_t(shard))
        planned.push_back(std::move(fault));
    }
  }
  return planned;
}

// A record that cannot be opened gives no sites. The shim appends to the file, so one used for two
// runs would list the same site twice.
std::vector<Site> ReadRecord(const fs::path& record) {
  std::vector<Site> sites;
  std::ifstream in(record);
  for (std::string function, call, caller; in >> function >> call >> caller;) {
    Site site{function, std::stoull(call, nullptr, 16), std::stoull(caller, nullptr, 16)};
    in >> site.calls >> site.stream;
    sites.push_back(site);
  }
  // The shim writes its sites in hash table order, which depends on where its strings were loaded;
  // sorting makes the order the same from run to run.
  std::sort(sites.begin(), sites.end(), [](const Site& a, const Site& b) {
    return std::tie(a.function, a.call, a.caller) < std::tie(b.function, b.call, b.caller);
  });
  return sites;
}

// Without a fault the shim only counts, and without a record path it writes no record.
std::map<std::string, std::string> ShimEnvironment(const std::optional<Fault>& fault,
                                                   const fs::path& record, const fs::path& log) {
  std::map<std::string, std::string> env = {{"LD_PRELOAD", KV_FAULT_SHIM},
                                            {"KV_FAULT_LOG", log.string()}};
  if (!record.empty()) env["KV_FAULT_RECORD"] = record.string();
  if (fault) {
    env["KV_FAULT_CALL"] = fault->site.function;
    // A call of 0 leaves the site out, and the shim then counts calls of the function at any site.
    if (fault->site.call != 0)
      env["KV_FAULT_SITE"] = Hex(fault->site.call) + ":" + Hex(fault->site.caller);
    env["KV_FAULT_NTH"] = std::to_string(fault->nth);
    env["KV_FAULT_TIMES"] = std::to_string(fault->times);
    env["KV_FAULT_ERROR"] = fault->error;
    if (!fault->bytes.empty()) env["KV_FAULT_BYTES"] = fault->bytes;
  }
  // AddressSanitizer wants its runtime first among the libraries; the shim
  // comes before it and passes every call on to it.
  const char* asan = std::getenv("ASAN_OPTIONS");
  env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
  return env;
}

// The shim appends one line for each call it fails, so the log must be new for each run; a missing
// log counts as 0.
int FailedCalls(const fs::path& log) {
  std::ifstream in(log);
  int lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

std::string FirstFailure(const fs::path& log) {
  std::ifstream in(log);
  std::string line;
  std::getline(in, line);
  return line;
}

// From "write 1a2b:3c4d 1 stack 1a2b 3c4d" it looks up 1a2a and 3c4c, one less than each return
// address, so that the lines found are those of the calls.
std::string StackOf(const std::string& line) {
  if (line.find(" stack") == std::string::npos) return "";
  std::istringstream offsets(line.substr(line.find(" stack") + 6));
  std::vector<std::string> command = {"addr2line", "-e", KV_BARE_BINARY, "-f", "-C", "-p"};
  for (std::string offset; offsets >> offset;)
    command.push_back(Hex(std::stoull(offset, nullptr, 16) - 1));
  return test::RunProgram(command).output;
}

std::map<uint64_t, Place> PlacesOf(const std::vector<Fault>& faults) {
  std::vector<uint64_t> offsets;
  for (const Fault& f : faults)
    for (uint64_t offset : {f.site.call, f.site.caller})
      if (offset != 0) offsets.push_back(offset);
  // Sorted and without repeats, so that the groups in addr2line's output can be matched to the
  // offsets by index.
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  std::map<uint64_t, Place> places;
  // Every offset starts out as its own hex text, which stays wherever no better name is found.
  for (uint64_t offset : offsets) places[offset] = {Hex(offset), Hex(offset)};
  if (offsets.empty()) return places;
  std::vector<std::string> command = {"addr2line", "-e", KV_BARE_BINARY, "-f", "-C", "-i", "-p"};
  // A return address is the instruction after the call.
  for (uint64_t offset : offsets) command.push_back(Hex(offset - 1));
  std::istringstream out(test::RunProgram(command).output);
  std::vector<std::vector<std::string>> perAddress;
  for (std::string line; std::getline(out, line);) {
    // With -i one address can give several lines; a line not marked as inlined starts the next
    // address.
    if (!line.starts_with(" (inlined by) ") || perAddress.empty()) perAddress.emplace_back();
    perAddress.back().push_back(line);
  }
  // If the groups do not match the offsets one to one, as when addr2line fails, names would land
  // on wrong addresses, so the hex text is kept for all.
  if (perAddress.size() != offsets.size()) return places;
  for (size_t i = 0; i < offsets.size(); ++i)
    if (std::vector<std::string> own = OwnPlaces(perAddress[i]); !own.empty()) {
      // The innermost and outermost of the reader's own functions at this address; they differ
      // when one was inlined into another.
      places[offsets[i]] = {own.front(), own.back()};
    } else if (std::string library = LibraryFunction(perAddress[i].back()); !library.empty()) {
      places[offsets[i]] = {library, library};
    }
  return places;
}

// Gives, for example, "write at Save src/a.cpp:12 from Run src/b.cpp:40, call 2, EIO". The call is
// named by its innermost place and the caller by its outermost.
std::string Describe(const Fault& fault, const std::map<uint64_t, Place>& places) {
  std::string text = fault.site.function;
  if (fault.site.call != 0) text += " at " + PlaceOf(places, fault.site.call).inner;
  if (fault.site.caller != 0) text += " from " + PlaceOf(places, fault.site.caller).outer;
  text += ", call " + std::to_string(fault.nth);
  text += fault.times == 0 ? " and every one after it, " : ", ";
  return text + fault.error;
}

Place PlaceOf(const std::map<uint64_t, Place>& places, uint64_t offset) {
  auto place = places.find(offset);
  return place != places.end() ? place->second : Place{Hex(offset), Hex(offset)};
}

// Reads the folder's direct entries only, keyed by bare file name, with bytes unaltered so that
// ChangedFiles can compare them exactly.
Files FilesOf(const fs::path& folder) {
  Files files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename()] = {std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
  }
  return files;
}

std::string ChangedFiles(const Files& before, const Files& after) {
  std::string changed;
  for (const auto& [name, bytes] : before) {
    if (name == kExtract) continue;
    auto now = after.find(name);
    if (now == after.end()) {
      changed += name + " gone; ";
    } else if (now->second != bytes) {
      changed += name + " changed; ";
    }
  }
  for (const auto& [name, bytes] : after)
    if (name != kExtract && !before.contains(name)) changed += name + " made; ";
  return changed;
}

}  // namespace faults
