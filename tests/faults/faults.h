// What the fault-injection tests share: the call sites the shim
// (tests/faults/fault_shim.cpp) saw in a run, the faults planned for them,
// the environment that tells the shim which call to fail, the source line
// of a site, and the files of a folder as they were.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace faults {

// One place in the reader that calls an intercepted function, and the
// place that called it (offsets in the executable).
struct Site {
  std::string function;
  uint64_t call = 0;  // 0: any site
  uint64_t caller = 0;
  long calls = 0;       // how often a run made the call
  bool stream = false;  // a read or write of a terminal or a pipe
};

// One failing call: the nth call at the site (counting only calls whose
// bytes hold `bytes`, when given), and `times` calls from there (0: every
// one from there on), fail with `error`.
struct Fault {
  Site site;
  std::string error;
  long nth = 1;
  long times = 1;
  std::string bytes;
};

// An error the caller is to ride over: the call tried again or continued,
// the run the same as one without the fault.
bool Resumable(const Fault& fault);

// The errors a call site is made to fail with.
std::vector<std::string_view> ErrorsOf(const Site& site);

// How thorough a sweep is: `make test` fails the first and the last call
// of each site with each of its errors; `make faults` (KV_FAULT_SWEEP=full)
// every call, and, for an error not to be ridden over, every call from the
// first on (but at the terminal's calls).
bool FullSweep();

// The faults for the sites of a run: those of shard `shard` of `shards`
// (a fault's shard depends on the fault alone, not on the order of sites).
std::vector<Fault> PlanFor(const std::vector<Site>& sites, int shard, int shards);

// The sites a run recorded (KV_FAULT_RECORD).
std::vector<Site> ReadRecord(const std::filesystem::path& record);

// The environment of a run under the shim: the record of its sites (none
// when empty), the log of the calls made to fail, and the fault, if any.
std::map<std::string, std::string> ShimEnvironment(const std::optional<Fault>& fault,
                                                   const std::filesystem::path& record,
                                                   const std::filesystem::path& log);

// How many calls the shim made to fail, by its log.
int FailedCalls(const std::filesystem::path& log);
// The log's line of the first call made to fail (empty when none failed).
std::string FirstFailure(const std::filesystem::path& log);
// Where that call came from: the reader's functions on the stack, innermost
// first, a line each.
std::string StackOf(const std::string& failure);

// Where an offset of the executable lies in the reader's source, as
// "Function file:line": the innermost place (the call itself), and the
// outermost (the function it was inlined into); the offset in hexadecimal
// where that cannot be had.
struct Place {
  std::string inner, outer;
};
std::map<uint64_t, Place> PlacesOf(const std::vector<Fault>& faults);
Place PlaceOf(const std::map<uint64_t, Place>& places, uint64_t offset);

// "write at base::File::Flush base/files.cpp:486 from base::File::Close
// base/files.cpp:343, call 1, EIO".
std::string Describe(const Fault& fault, const std::map<uint64_t, Place>& places);

// Every file of a folder (not below it), name to bytes.
using Files = std::map<std::string, std::string>;
Files FilesOf(const std::filesystem::path& folder);

// Whether `after` holds exactly the files of `before`, unchanged, but for
// the extract file, which may have come, gone or changed.
std::string ChangedFiles(const Files& before, const Files& after);

}  // namespace faults
