// A library preloaded into the reader (LD_PRELOAD) for the fault-injection
// tests: it stands in front of the C library's file, terminal and memory
// calls, counts the calls the reader's own code makes at each call site, and
// makes the chosen ones fail. Nothing of it is in the product.
//
// A call site is the intercepted function, the place in the reader's
// executable that called it and the place that called that: the first two
// return addresses inside the executable on the stack (a call that comes
// through the C++ library, an allocation of a std::string, is the reader's
// call that led there). Calls that do not come from the reader's code (the
// C library's own) are passed on uncounted.
//
// Driven by the environment:
//   KV_FAULT_RECORD  a file that receives, at exit, every site seen:
//                    "function call caller calls stream" a line (the two
//                    places in hex, as the executable's addresses are;
//                    stream 1 when a read or write there went to anything
//                    but a regular file)
//   KV_FAULT_CALL    the function to fail; nothing fails without it
//   KV_FAULT_SITE    the site, "call:caller" (hex); absent: any site counts
//   KV_FAULT_NTH     which counted call fails first (1 by default)
//   KV_FAULT_TIMES   how many counted calls fail from there (1; 0: all)
//   KV_FAULT_ERROR   EIO, ENOSPC, EINTR, EAGAIN (a read or write of
//                    anything but a regular file), ENOMEM, EMFILE, EINVAL,
//                    EBUSY, or SHORT: a read or write that moves only half
//                    of the bytes asked for (at least one)
//   KV_FAULT_BYTES   for write: only writes whose bytes hold this text count
//   KV_FAULT_LOG     a file that gets a line for every call made to fail,
//                    with the reader's return addresses on the stack
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <stdarg.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace {

// --- The real functions, found once before the reader's main runs.

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

struct Real {
  int (*open)(const char*, int, ...);
  ssize_t (*read)(int, void*, size_t);
  ssize_t (*write)(int, const void*, size_t);
  off_t (*lseek)(int, off_t, int);
  int (*fstat)(int, struct stat*);
  int (*stat)(const char*, struct stat*);
  int (*lstat)(const char*, struct stat*);
  int (*fcntl)(int, int, ...);
  int (*flock)(int, int);
  int (*unlink)(const char*);
  int (*close)(int);
  int (*ftruncate)(int, off_t);
  int (*tcsetattr)(int, int, const termios*);
  int (*tcgetattr)(int, termios*);
  int (*tcflush)(int, int);
  int (*ioctl)(int, unsigned long, ...);
  int (*poll)(pollfd*, nfds_t, int);
  int (*pipe2)(int*, int);
  void* (*opendir)(const char*);
  void* (*aligned_alloc)(size_t, size_t);
  void* (*newScalar)(size_t);
  void* (*newArray)(size_t);
  void* (*newArrayNothrow)(size_t, const std::nothrow_t&);
};
Real real;

// --- Where the reader's executable lies.

uintptr_t exeBase = 0, exeBegin = 0, exeEnd = 0;

int FindExecutable(dl_phdr_info* info, size_t, void*) {
  // The first object listed is the program itself.
  exeBase = info->dlpi_addr;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
    const uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
    if (exeBegin == 0 || begin < exeBegin) exeBegin = begin;
    if (begin + ph.p_memsz > exeEnd) exeEnd = begin + ph.p_memsz;
  }
  return 1;
}

bool InExecutable(uintptr_t address) {
  return address >= exeBegin && address < exeEnd;
}

// --- What to fail.

enum class Fault { kNone, kErrno, kShort };

// A call site: where the reader made the call, and where that was called
// from; {0, 0} for a call that is not the reader's.
struct Site {
  uintptr_t call = 0, caller = 0;
  bool operator==(const Site&) const = default;
};

struct Plan {
  const char* call = nullptr;
  bool anySite = true;
  Site site;
  long nth = 1;
  long times = 1;
  Fault fault = Fault::kNone;
  int err = 0;
  const char* bytes = nullptr;
  const char* log = nullptr;
  const char* record = nullptr;
  long counted = 0;  // calls of the planned function at the planned site so far
};
Plan plan;

struct ErrorName {
  const char* name;
  int err;
};
constexpr ErrorName kErrors[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EINTR", EINTR},
                                 {"EAGAIN", EAGAIN}, {"ENOMEM", ENOMEM}, {"EMFILE", EMFILE},
                                 {"EINVAL", EINVAL}, {"EBUSY", EBUSY}};

void ReadPlan() {
  plan.record = std::getenv("KV_FAULT_RECORD");
  plan.log = std::getenv("KV_FAULT_LOG");
  plan.call = std::getenv("KV_FAULT_CALL");
  if (const char* site = std::getenv("KV_FAULT_SITE")) {
    plan.anySite = false;
    char* colon = nullptr;
    plan.site.call = std::strtoull(site, &colon, 16);
    if (*colon == ':') plan.site.caller = std::strtoull(colon + 1, nullptr, 16);
  }
  if (const char* nth = std::getenv("KV_FAULT_NTH")) plan.nth = std::atol(nth);
  if (const char* times = std::getenv("KV_FAULT_TIMES")) plan.times = std::atol(times);
  plan.bytes = std::getenv("KV_FAULT_BYTES");
  const char* error = std::getenv("KV_FAULT_ERROR");
  if (plan.call == nullptr || error == nullptr) return;
  if (std::strcmp(error, "SHORT") == 0) plan.fault = Fault::kShort;
  for (const ErrorName& e : kErrors)
    if (std::strcmp(error, e.name) == 0) {
      plan.fault = Fault::kErrno;
      plan.err = e.err;
    }
}

// --- The sites seen, for the record: a small open-addressed table, no
// allocation (the allocations are among the calls counted).

struct SiteCount {
  const char* function;
  Site site;
  long calls;
  bool stream;
};
constexpr size_t kSiteSlots = 8192;
SiteCount sites[kSiteSlots];

void Count(const char* function, Site site, bool stream) {
  size_t h = ((site.call * 31 + site.caller) * 0x9E3779B97F4A7C15ull ^
              reinterpret_cast<uintptr_t>(function)) %
             kSiteSlots;
  for (size_t probe = 0; probe < kSiteSlots; ++probe, h = (h + 1) % kSiteSlots) {
    SiteCount& s = sites[h];
    if (s.function == nullptr) s = {function, site, 0, false};
    if (s.function == function && s.site == site) {
      ++s.calls;
      s.stream = s.stream || stream;
      return;
    }
  }
}

// Writes a text to a file by the real calls, keeping errno.
void Append(const char* path, const char* text, size_t length) {
  const int saved = errno;
  const int fd = real.open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd >= 0) {
    for (size_t done = 0; done < length;) {
      const ssize_t n = real.write(fd, text + done, length - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    real.close(fd);
  }
  errno = saved;
}

void WriteRecord() {
  if (plan.record == nullptr) return;
  char line[128];
  for (const SiteCount& s : sites) {
    if (s.function == nullptr) continue;
    const int n = std::snprintf(line, sizeof line, "%s %lx %lx %ld %d\n", s.function,
                                static_cast<unsigned long>(s.site.call),
                                static_cast<unsigned long>(s.site.caller), s.calls, s.stream);
    Append(plan.record, line, static_cast<size_t>(n));
  }
}

// Called by the constructor, or by the first call intercepted when that
// comes before it (the C++ library allocates as it starts).
void Start() {
  static bool started = false;
  if (started) return;
  started = true;
  real.open = Next<decltype(real.open)>("open");
  real.read = Next<decltype(real.read)>("read");
  real.write = Next<decltype(real.write)>("write");
  real.lseek = Next<decltype(real.lseek)>("lseek");
  real.fstat = Next<decltype(real.fstat)>("fstat");
  real.stat = Next<decltype(real.stat)>("stat");
  real.lstat = Next<decltype(real.lstat)>("lstat");
  real.fcntl = Next<decltype(real.fcntl)>("fcntl");
  real.flock = Next<decltype(real.flock)>("flock");
  real.unlink = Next<decltype(real.unlink)>("unlink");
  real.close = Next<decltype(real.close)>("close");
  real.ftruncate = Next<decltype(real.ftruncate)>("ftruncate");
  real.tcsetattr = Next<decltype(real.tcsetattr)>("tcsetattr");
  real.tcgetattr = Next<decltype(real.tcgetattr)>("tcgetattr");
  real.tcflush = Next<decltype(real.tcflush)>("tcflush");
  real.ioctl = Next<decltype(real.ioctl)>("ioctl");
  real.poll = Next<decltype(real.poll)>("poll");
  real.pipe2 = Next<decltype(real.pipe2)>("pipe2");
  real.opendir = Next<decltype(real.opendir)>("opendir");
  real.aligned_alloc = Next<decltype(real.aligned_alloc)>("aligned_alloc");
  real.newScalar = Next<decltype(real.newScalar)>("_Znwm");
  real.newArray = Next<decltype(real.newArray)>("_Znam");
  real.newArrayNothrow = Next<decltype(real.newArrayNothrow)>("_ZnamRKSt9nothrow_t");
  dl_iterate_phdr(FindExecutable, nullptr);
  ReadPlan();
  // The unwinder is loaded now, so that no later walk of the stack loads it
  // (a walk may come from a signal handler's write).
  void* frames[4];
  backtrace(frames, 4);
}

__attribute__((constructor)) void Begin() {
  Start();
}

__attribute__((destructor)) void Stop() {
  WriteRecord();
}

// --- The decision made at every intercepted call.

// A call the shim itself makes inside a walk of the stack is passed on.
bool inside = false;

// The reader's return addresses on the stack of an intercepted call,
// innermost first, as offsets in the executable; how many.
int ReaderFrames(uintptr_t* offsets, int most) {
  if (inside) return 0;
  inside = true;
  void* frames[24];
  const int depth = backtrace(frames, 24);
  inside = false;
  int n = 0;
  for (int i = 1; i < depth && n < most; ++i) {
    const auto at = reinterpret_cast<uintptr_t>(frames[i]);
    if (InExecutable(at)) offsets[n++] = at - exeBase;
  }
  return n;
}

// A line of the log for a call made to fail: the site, which call it was,
// and the reader's return addresses on the stack, for addr2line.
void LogFailure(const char* function, Site site, long n) {
  char line[512];
  int k = std::snprintf(line, sizeof line, "%s %lx:%lx %ld stack", function,
                        static_cast<unsigned long>(site.call),
                        static_cast<unsigned long>(site.caller), n);
  uintptr_t offsets[16];
  const int depth = ReaderFrames(offsets, 16);
  for (int i = 0; i < depth; ++i)
    k += std::snprintf(line + k, sizeof line - k, " %lx", static_cast<unsigned long>(offsets[i]));
  line[k++] = '\n';
  Append(plan.log, line, static_cast<size_t>(k));
}

// Whether a read or write goes to anything but a regular file (a terminal,
// a pipe): only those can say EAGAIN.
bool IsStream(int fd) {
  struct stat st;
  return fd >= 0 && real.fstat(fd, &st) == 0 && !S_ISREG(st.st_mode);
}

// Counts the call and tells which fault, if any, it is to meet.
Fault Choose(const char* function, int fd, const void* bytes, size_t length) {
  uintptr_t offsets[2] = {0, 0};
  if (ReaderFrames(offsets, 2) == 0) return Fault::kNone;
  const Site site{offsets[0], offsets[1]};
  if (plan.record != nullptr) Count(function, site, IsStream(fd));
  if (plan.fault == Fault::kNone || std::strcmp(function, plan.call) != 0) return Fault::kNone;
  if (!plan.anySite && !(site == plan.site)) return Fault::kNone;
  if (plan.bytes != nullptr &&
      std::string_view(static_cast<const char*>(bytes), bytes ? length : 0).find(plan.bytes) ==
          std::string_view::npos)
    return Fault::kNone;
  if (plan.fault == Fault::kErrno && plan.err == EAGAIN && !IsStream(fd)) return Fault::kNone;
  const long n = ++plan.counted;
  if (n < plan.nth || (plan.times > 0 && n >= plan.nth + plan.times)) return Fault::kNone;
  if (plan.log != nullptr) LogFailure(function, site, n);
  return plan.fault;
}

// Choose, leaving errno as the reader had it: a call passed on is as if the
// shim were not there.
Fault Decide(const char* function, int fd = -1, const void* bytes = nullptr, size_t length = 0) {
  Start();
  const int saved = errno;
  const Fault fault = Choose(function, fd, bytes, length);
  errno = saved;
  return fault;
}

// The call fails with the planned errno.
template <typename T>
T Failed(T result) {
  errno = plan.err;
  return result;
}

}  // namespace

// --- The calls stood in front of.

extern "C" {

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if (Decide("open") == Fault::kErrno) return Failed(-1);
  return real.open(path, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t length) {
  switch (Decide("read", fd)) {
    case Fault::kErrno:
      return Failed(-1);
    case Fault::kShort:
      return real.read(fd, buffer, length > 1 ? length / 2 : length);
    case Fault::kNone:
      break;
  }
  return real.read(fd, buffer, length);
}

ssize_t write(int fd, const void* bytes, size_t length) {
  switch (Decide("write", fd, bytes, length)) {
    case Fault::kErrno:
      return Failed(-1);
    case Fault::kShort:
      return real.write(fd, bytes, length > 1 ? length / 2 : length);
    case Fault::kNone:
      break;
  }
  return real.write(fd, bytes, length);
}

off_t lseek(int fd, off_t offset, int whence) {
  if (Decide("lseek") == Fault::kErrno) return Failed(off_t{-1});
  return real.lseek(fd, offset, whence);
}

int fstat(int fd, struct stat* st) {
  if (Decide("fstat") == Fault::kErrno) return Failed(-1);
  return real.fstat(fd, st);
}

int stat(const char* path, struct stat* st) {
  if (Decide("stat") == Fault::kErrno) return Failed(-1);
  return real.stat(path, st);
}

int lstat(const char* path, struct stat* st) {
  if (Decide("lstat") == Fault::kErrno) return Failed(-1);
  return real.lstat(path, st);
}

int fcntl(int fd, int command, ...) {
  va_list args;
  va_start(args, command);
  void* argument = va_arg(args, void*);
  va_end(args);
  if (Decide("fcntl") == Fault::kErrno) return Failed(-1);
  return real.fcntl(fd, command, argument);
}

int flock(int fd, int operation) {
  if (Decide("flock") == Fault::kErrno) return Failed(-1);
  return real.flock(fd, operation);
}

int unlink(const char* path) {
  if (Decide("unlink") == Fault::kErrno) return Failed(-1);
  return real.unlink(path);
}

// As the kernel does, a failed close has closed the descriptor all the same.
int close(int fd) {
  if (Decide("close") == Fault::kErrno) {
    real.close(fd);
    return Failed(-1);
  }
  return real.close(fd);
}

int ftruncate(int fd, off_t length) {
  if (Decide("ftruncate") == Fault::kErrno) return Failed(-1);
  return real.ftruncate(fd, length);
}

int tcsetattr(int fd, int when, const termios* modes) {
  if (Decide("tcsetattr") == Fault::kErrno) return Failed(-1);
  return real.tcsetattr(fd, when, modes);
}

int tcgetattr(int fd, termios* modes) {
  if (Decide("tcgetattr") == Fault::kErrno) return Failed(-1);
  return real.tcgetattr(fd, modes);
}

int tcflush(int fd, int queue) {
  if (Decide("tcflush") == Fault::kErrno) return Failed(-1);
  return real.tcflush(fd, queue);
}

int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  if (Decide("ioctl") == Fault::kErrno) return Failed(-1);
  return real.ioctl(fd, request, argument);
}

int poll(pollfd* fds, nfds_t count, int timeout) {
  if (Decide("poll") == Fault::kErrno) return Failed(-1);
  return real.poll(fds, count, timeout);
}

int pipe2(int* ends, int flags) {
  if (Decide("pipe2") == Fault::kErrno) return Failed(-1);
  return real.pipe2(ends, flags);
}

void* opendir(const char* path) {
  if (Decide("opendir") == Fault::kErrno) return Failed<void*>(nullptr);
  return real.opendir(path);
}

void* aligned_alloc(size_t alignment, size_t size) {
  if (Decide("aligned_alloc") == Fault::kErrno) return Failed<void*>(nullptr);
  return real.aligned_alloc(alignment, size);
}

}  // extern "C"

void* operator new(size_t size) {
  if (Decide("new") == Fault::kErrno) throw std::bad_alloc();
  return real.newScalar(size);
}

void* operator new[](size_t size) {
  if (Decide("new") == Fault::kErrno) throw std::bad_alloc();
  return real.newArray(size);
}

void* operator new[](size_t size, const std::nothrow_t& nothrow) noexcept {
  if (Decide("new") == Fault::kErrno) return nullptr;
  return real.newArrayNothrow(size, nothrow);
}
