// The file layer: files 1 and 2 held by number, each an owned descriptor with
// one large block buffer (read ahead for reading, gathered for writing). It
// turns every failure of the operating system into the fitting run-time error.
#include "base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/files_testing.h"

namespace base {

namespace {

constexpr size_t kBlockSize = kFileBlockSize;

// Owns one open descriptor; closing is the destructor's job unless the owner
// closes explicitly to see the result.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Closes and reports close's own errno (0 on success): a delayed write error
  // of the file system may only show here.
  int Close() {
    int fd = std::exchange(fd_, -1);
    if (fd < 0) return 0;
    return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
  }

 private:
  int fd_ = -1;
};

enum class Mode { kClosed, kReading, kWriting };

// A block lies on a page boundary: the kernel's copy into (and out of) a
// buffer that starts 16 bytes into a page runs several times slower on some
// processors than into an aligned one, and a plain allocation of this size
// starts just there.
constexpr size_t kBlockAlignment = 4096;
struct FreeBlock {
  void operator()(char* block) const { std::free(block); }
};
using Block = std::unique_ptr<char[], FreeBlock>;

struct FileSlot {
  std::string name;  // as the user typed it or the reader names it, for a failure's record
  UniqueFd fd;
  // A file served from memory (for tests) stands in for the descriptor.
  std::string_view memory;
  bool fromMemory = false;
  int64_t memoryOffset = 0;  // where the next read from memory starts
  Mode mode = Mode::kClosed;
  bool regular = false;
  // The block. Kept across close and open so that repeated opening (every
  // extraction, every viewing) does not allocate again.
  Block block;
  size_t begin = 0;              // reading: first byte not yet consumed
  size_t end = 0;                // reading: bytes read into the block; writing: bytes held
  int64_t blockAt = 0;           // file offset (0-based) of block[0]
  size_t nextRead = kBlockSize;  // reading: the size of the next read
  ConsumeWatch watch;            // reading: who sees the bytes consumed
};

std::array<FileSlot, kMaxFiles + 1> slots;  // 1 and 2 used

// The lock that OpenForWriting took: a second descriptor of the file's open
// file description. The lock belongs to the description, so closing the
// file, and opening the same file for reading and closing that, leave it
// standing; it ends when this descriptor is closed too.
UniqueFd writeLock;
// How often a name is opened again when the lock was had on a file that its
// holder deleted meanwhile.
constexpr int kLockTries = 10;

// The device and file number of the file OpenForWriting opened, until
// ReleaseWriteLock: only that file is deleted under its name.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
std::optional<FileIdentity> written;

FileIdentity IdentityOf(const struct stat& st) {
  return {st.st_dev, st.st_ino};
}

constexpr std::pair<FileFault, std::string_view> kFaultWords[] = {
    {FileFault::kNotRegularFile, "not a regular file"},
    {FileFault::kSymbolicLink, "a symbolic link, which the reader never writes through"},
    {FileFault::kMoreThanOneName, "has more than one name (a hard link)"},
    {FileFault::kInUseByAnotherReader, "in use by another reader"},
    {FileFault::kNameTooLong, "too long for a file name"},
    {FileFault::kControlCharacterInName, "holds a control character"},
    {FileFault::kCharacterNotInNames, "holds one of * ? \" + , : ; < = > [ ] |"},
    {FileFault::kNameWithDrive, "names a drive, and this system has none"},
    {FileFault::kPositionBeforeStart, "a position before its first byte"},
};

// errno values whose meaning is the same wherever they arise.
struct ErrnoEntry {
  int err;
  int number;
};
constexpr ErrnoEntry kErrnoTable[] = {
    {ENOTDIR, kPathNotFound},
    {EISDIR, kPathFileAccessError},
    {EACCES, kPathFileAccessError},
    {EPERM, kPathFileAccessError},
    {ELOOP, kPathFileAccessError},  // the extract file as a symbolic link
    {ENXIO, kPathFileAccessError},  // a FIFO without a reader, a socket, a missing device
    {EROFS, kPermissionDenied},     // the disk is write-protected
    {ETXTBSY, kPermissionDenied},   // held by another program
    {EBUSY, kPermissionDenied},
    {EAGAIN, kPermissionDenied},  // a lease or mandatory lock
    {EMFILE, kTooManyFiles},
    {ENFILE, kTooManyFiles},
    {ENOSPC, kDiskFull},
    {EDQUOT, kDiskFull},
    {EFBIG, kDiskFull},
    {ENAMETOOLONG, kBadFileName},
    {EINVAL, kBadFileName},  // a name the file system refuses
    {EIO, kDeviceIOError},
    {ENODEV, kDeviceUnavailable},
    {ENOMEM, kOutOfMemory},
};

int MapErrno(int err, int otherwise) {
  for (const auto& entry : kErrnoTable)
    if (entry.err == err) return entry.number;
  return otherwise;
}

std::optional<FileFailure> lastFailure;

// The file served from memory, when there is one.
struct ServedFile {
  std::string name;
  std::string_view bytes;
};
std::optional<ServedFile> served;

bool IsServed(std::string_view name) {
  return served && name == served->name;
}

// Raises the error for a failure the system reported on the named file,
// keeping the name and what the system said for the report.
[[noreturn]] void RaiseFileError(int number, std::string_view name, int err,
                                 std::source_location where) {
  RaiseFileFault(number, name, std::strerror(err), where);
}

FileSlot& SlotOf(int number, std::source_location where) {
  if (number < 1 || number > kMaxFiles) RaiseError(kIllegalFunctionCall, where);
  return slots[number];
}

FileSlot& OpenSlot(int number, Mode mode, std::source_location where) {
  FileSlot& slot = SlotOf(number, where);
  if (slot.mode == Mode::kClosed) RaiseError(kIllegalFunctionCall, where);
  if (slot.mode != mode) RaiseError(kBadFileMode, where);
  return slot;
}

// Gives the slot its block once; "Out of memory" when it cannot be had.
void EnsureBlock(FileSlot& slot, std::source_location where) {
  if (slot.block) return;
  slot.block.reset(static_cast<char*>(std::aligned_alloc(kBlockAlignment, kBlockSize)));
  if (!slot.block) RaiseError(kOutOfMemory, where);
}

void ResetBuffer(FileSlot& slot, int64_t at, size_t nextRead = kBlockSize) {
  slot.begin = 0;
  slot.end = 0;
  slot.blockAt = at;
  slot.nextRead = nextRead;
}

// Writes out everything the slot holds, riding over interrupted and partial
// writes. Returns 0 or the errno of the failed write; what could not be
// written is dropped, so a later close does not try it again.
int Flush(FileSlot& slot) {
  size_t done = 0;
  int err = 0;
  while (done < slot.end) {
    ssize_t n = ::write(slot.fd.Get(), slot.block.get() + done, slot.end - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      err = n < 0 ? errno : ENOSPC;  // a write of nothing: the file cannot grow
      break;
    }
  }
  slot.blockAt += static_cast<int64_t>(done);
  slot.end = 0;
  return err;
}

int WriteError(int err) {
  return MapErrno(err, kDeviceIOError);
}

// Closes the slot; returns the errno of a failed write-out or close (0 if none).
int CloseSlot(FileSlot& slot) {
  int err = 0;
  if (slot.mode == Mode::kWriting && slot.fd.Valid()) err = Flush(slot);
  int closeErr = slot.fd.Close();
  if (err == 0 && slot.mode == Mode::kWriting) err = closeErr;
  slot.fromMemory = false;
  slot.memory = {};
  slot.mode = Mode::kClosed;
  slot.regular = false;
  slot.watch = {};
  ResetBuffer(slot, 0);
  return err;
}

bool IsDriveLetter(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// What breaks the reader's file name rules in a name, if anything.
std::optional<FileFault> NameFault(std::string_view name) {
  if (name.size() >= PATH_MAX) return FileFault::kNameTooLong;
  size_t partLength = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '/') {
      partLength = 0;
      continue;
    }
    if (++partLength > NAME_MAX) return FileFault::kNameTooLong;
    if (c < 32 || c == 127) return FileFault::kControlCharacterInName;
    if (c == ':') {
      if (i == 1 && IsDriveLetter(name)) continue;
      return FileFault::kCharacterNotInNames;
    }
    if (std::strchr("*?\"+,;<=>[]|", c) != nullptr) return FileFault::kCharacterNotInNames;
  }
  return std::nullopt;
}

// The checks every name goes through before the file system sees it; a
// refusal names the file `shown`.
void CheckName(std::string_view name, std::string_view shown, std::source_location where) {
  if (std::optional<FileFault> fault = NameFault(name))
    RaiseFileFault(kBadFileName, shown, *fault, where);
  // This system has no drives: a name that starts with one names a drive that does not exist.
  if (IsDriveLetter(name))
    RaiseFileFault(kDeviceUnavailable, shown, FileFault::kNameWithDrive, where);
}

// The folder part of a name ("." when it has none).
std::string FolderOf(const std::string& name) {
  size_t slash = name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// The entry of `folder` that matches `part` without regard to case, the first
// in byte order among several; empty when there is none.
std::string MatchInFolder(const std::string& folder, std::string_view part) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return {};
  std::string best;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view candidate = entry->d_name;
    if (!SameIgnoringCase(candidate, part)) continue;
    if (best.empty() || candidate < std::string_view(best)) best = candidate;
  }
  ::closedir(dir);
  return best;
}

}  // namespace

int ErrorForErrno(int err, bool writing) {
  // Opening for writing creates the file, so a missing entry is a missing folder.
  if (err == ENOENT) return writing ? kPathNotFound : kFileNotFound;
  // A loop of symbolic links leads to no file to read; for writing it is the
  // extract file's refusal of any link.
  if (err == ELOOP && !writing) return kFileNotFound;
  return MapErrno(err, writing ? kDeviceIOError : kFileNotFound);
}

bool IsBadFileName(std::string_view name) {
  return NameFault(name).has_value();
}

std::string ResolveName(std::string_view name) {
  std::string asIs(name);
  if (name.empty() || Exists(asIs)) return asIs;
  std::string resolved;
  size_t start = 0;
  if (name[0] == '/') {
    resolved = "/";
    start = 1;
  }
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    bool last = slash == std::string_view::npos;
    std::string_view part = name.substr(start, last ? std::string_view::npos : slash - start);
    std::string candidate = resolved + std::string(part);
    if (!part.empty() && part != "." && part != ".." && !Exists(candidate)) {
      std::string match = MatchInFolder(resolved.empty() ? "." : resolved, part);
      if (match.empty()) {
        // Nothing further can match: the rest stays as it was given.
        return resolved + std::string(name.substr(start));
      }
      candidate = resolved + match;
    }
    resolved = std::move(candidate);
    if (last) break;
    resolved += '/';
    start = slash + 1;
  }
  return resolved;
}

std::string ResolveTypedName(std::string_view typed, std::string_view name,
                             std::source_location where) {
  std::string asTyped(typed);
  // A code 0 would end the name early for the file system: no file has it.
  if (!asTyped.empty() && asTyped.find('\0') == std::string::npos && Exists(asTyped))
    return asTyped;
  CheckName(name, typed, where);
  return ResolveName(name);
}

void OpenForReading(int number, std::string_view name, std::source_location where) {
  FileSlot& slot = SlotOf(number, where);
  if (slot.mode != Mode::kClosed) RaiseError(kIllegalFunctionCall, where);
  if (IsServed(name)) {
    OpenFoundForReading(number, std::string(name), name, where);
    return;
  }
  CheckName(name, name, where);
  OpenFoundForReading(number, ResolveName(name), name, where);
}

void OpenFoundForReading(int number, const std::string& path, std::string_view shownName,
                         std::source_location where) {
  FileSlot& slot = SlotOf(number, where);
  if (slot.mode != Mode::kClosed) RaiseError(kIllegalFunctionCall, where);
  if (IsServed(path)) {
    EnsureBlock(slot, where);
    slot.name = shownName;
    slot.memory = served->bytes;
    slot.fromMemory = true;
    slot.memoryOffset = 0;
    slot.mode = Mode::kReading;
    slot.regular = true;
    ResetBuffer(slot, 0);
    return;
  }
  // Non-blocking only for the open itself, so that a FIFO without a writer
  // does not hang it; reading then waits as for any file.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.Valid()) {
    int err = errno;
    if (err == ENOENT && !IsFolder(FolderOf(path)))
      RaiseFileError(kPathNotFound, shownName, err, where);
    RaiseFileError(ErrorForErrno(err, false), shownName, err, where);
  }
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0)
    RaiseFileError(ErrorForErrno(errno, false), shownName, errno, where);
  if (S_ISDIR(st.st_mode)) RaiseFileError(kPathFileAccessError, shownName, EISDIR, where);
  int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) < 0)
    RaiseFileError(ErrorForErrno(errno, false), shownName, errno, where);
  EnsureBlock(slot, where);
  slot.name = shownName;
  slot.fd = std::move(fd);
  slot.mode = Mode::kReading;
  slot.regular = S_ISREG(st.st_mode);
  ResetBuffer(slot, 0);
}

HeldFile::HeldFile(HeldFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      served_(std::exchange(other.served_, false)) {}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
    served_ = std::exchange(other.served_, false);
  }
  return *this;
}

HeldFile::~HeldFile() {
  if (fd_ >= 0) ::close(fd_);
}

HeldFile HeldFile::Of(int number, std::source_location where) {
  const FileSlot& slot = OpenSlot(number, Mode::kReading, where);
  HeldFile held;
  held.name_ = slot.name;
  if (slot.fromMemory) {
    held.served_ = true;
    return held;
  }
  held.fd_ = ::fcntl(slot.fd.Get(), F_DUPFD_CLOEXEC, 0);
  if (held.fd_ < 0) RaiseFileError(ErrorForErrno(errno, false), slot.name, errno, where);
  return held;
}

void HeldFile::OpenForReading(int number, std::source_location where) const {
  FileSlot& slot = SlotOf(number, where);
  if (slot.mode != Mode::kClosed || !Holds()) RaiseError(kIllegalFunctionCall, where);
  if (served_) {
    OpenFoundForReading(number, name_, name_, where);
    return;
  }
  UniqueFd fd(::fcntl(fd_, F_DUPFD_CLOEXEC, 0));
  if (!fd.Valid()) RaiseFileError(ErrorForErrno(errno, false), name_, errno, where);
  // The descriptors share one position, which the last reading left anywhere.
  if (::lseek(fd.Get(), 0, SEEK_SET) < 0)
    RaiseFileError(MapErrno(errno, kDeviceIOError), name_, errno, where);
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0) RaiseFileError(ErrorForErrno(errno, false), name_, errno, where);
  EnsureBlock(slot, where);
  slot.name = name_;
  slot.fd = std::move(fd);
  slot.mode = Mode::kReading;
  slot.regular = S_ISREG(st.st_mode);
  ResetBuffer(slot, 0);
}

FileStamp HeldFile::Stamp(std::source_location where) const {
  if (served_) return {IsServed(name_) ? int64_t(served->bytes.size()) : 0, 0};
  if (fd_ < 0) RaiseError(kIllegalFunctionCall, where);
  struct stat st;
  if (::fstat(fd_, &st) != 0) RaiseFileError(MapErrno(errno, kDeviceIOError), name_, errno, where);
  return {int64_t(st.st_size), int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

namespace {

// Takes the exclusive lock on the open file without waiting. flock rather
// than fcntl's record locks: a record lock ends when the process closes any
// descriptor of the file, and the viewer opens and closes the extract while
// the lock must stand. Returns 0 or the errno.
int LockExclusively(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// A failed open of the extract file: in the reader's words where the
// system's would puzzle (a link met by O_NOFOLLOW, a FIFO without a reader).
[[noreturn]] void RefuseOpenForWriting(const std::string& path, int err,
                                       std::source_location where) {
  const int number = ErrorForErrno(err, true);
  if (err == ELOOP) RaiseFileFault(number, path, FileFault::kSymbolicLink, where);
  if (err == ENXIO) RaiseFileFault(number, path, FileFault::kNotRegularFile, where);
  RaiseFileError(number, path, err, where);
}

bool SameIdentity(const struct stat& a, const struct stat& b) {
  return IdentityOf(a) == IdentityOf(b);
}

}  // namespace

void OpenForWriting(int number, std::string_view name, std::source_location where) {
  FileSlot& slot = SlotOf(number, where);
  if (slot.mode != Mode::kClosed) RaiseError(kIllegalFunctionCall, where);
  CheckName(name, name, where);
  // A write past the file-size limit must fail with EFBIG ("Disk full"), not
  // kill the program before it can report.
  std::signal(SIGXFSZ, SIG_IGN);
  // This program's own earlier lock would refuse the new one.
  ReleaseWriteLock();
  std::string path(name);
  UniqueFd fd;
  bool locked = false;
  for (int tries = 1;; ++tries) {
    // O_NOFOLLOW: never write through a link. O_NONBLOCK: a FIFO without a
    // reader fails at once (ENXIO) instead of hanging the open. No O_TRUNC:
    // nothing is emptied or written before the type and the lock are checked.
    fd = UniqueFd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (!fd.Valid()) RefuseOpenForWriting(path, errno, where);
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0) RaiseFileError(ErrorForErrno(errno, true), path, errno, where);
    if (!S_ISREG(st.st_mode))
      RaiseFileFault(kPathFileAccessError, path, FileFault::kNotRegularFile, where);
    if (st.st_nlink > 1)
      RaiseFileFault(kPathFileAccessError, path, FileFault::kMoreThanOneName, where);
    // Held by another program: "Permission denied". Any other failure means
    // a file system that keeps no such locks, and the file is used unlocked.
    const int lockErr = LockExclusively(fd.Get());
    if (lockErr == EWOULDBLOCK)
      RaiseFileFault(kPermissionDenied, path, FileFault::kInUseByAnotherReader, where);
    locked = lockErr == 0;
    // Its holder may have deleted the file between the open and the lock: the
    // lock then stands on a file that no name leads to, and the name is
    // opened again.
    struct stat named;
    if (!locked || (::lstat(path.c_str(), &named) == 0 && SameIdentity(st, named))) {
      written = IdentityOf(st);
      break;
    }
    if (tries == kLockTries)
      RaiseFileFault(kPermissionDenied, path, FileFault::kInUseByAnotherReader, where);
  }
  int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) < 0)
    RaiseFileError(ErrorForErrno(errno, true), path, errno, where);
  UniqueFd lock;
  if (locked) {
    lock = UniqueFd(::fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0));
    if (!lock.Valid()) RaiseFileError(ErrorForErrno(errno, true), path, errno, where);
  }
  EnsureBlock(slot, where);
  slot.name = std::move(path);
  slot.fd = std::move(fd);
  slot.mode = Mode::kWriting;
  slot.regular = true;
  ResetBuffer(slot, 0);
  writeLock = std::move(lock);
}

bool SameFile(int a, int b) {
  if (!IsOpen(a) || !IsOpen(b)) return false;
  struct stat sa, sb;
  return ::fstat(slots[a].fd.Get(), &sa) == 0 && ::fstat(slots[b].fd.Get(), &sb) == 0 &&
         SameIdentity(sa, sb);
}

void EmptyFile(int number, std::source_location where) {
  FileSlot& slot = OpenSlot(number, Mode::kWriting, where);
  ResetBuffer(slot, 0);
  while (::ftruncate(slot.fd.Get(), 0) != 0)
    if (errno != EINTR) RaiseFileError(ErrorForErrno(errno, true), slot.name, errno, where);
  if (::lseek(slot.fd.Get(), 0, SEEK_SET) < 0)
    RaiseFileError(ErrorForErrno(errno, true), slot.name, errno, where);
}

void ReleaseWriteLock() {
  // Unlocked before the close: the lock belongs to the open file, which
  // something else may still hold for a moment (a process looking at this
  // one's open files), and a close alone would leave the lock standing until
  // that ends.
  if (writeLock.Valid()) ::flock(writeLock.Get(), LOCK_UN);
  writeLock.Reset();
  written.reset();
}

bool NamesFolder(std::string_view name) {
  if (IsServed(name)) return false;
  std::string path = ResolveName(name);
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsOpen(int number) {
  return number >= 1 && number <= kMaxFiles && slots[number].mode != Mode::kClosed;
}

bool IsRegularFile(int number) {
  return IsOpen(number) && slots[number].regular;
}

int64_t FileLength(int number, std::source_location where) {
  FileSlot& slot = SlotOf(number, where);
  if (slot.mode == Mode::kClosed) RaiseError(kIllegalFunctionCall, where);
  if (slot.fromMemory) return int64_t(slot.memory.size());
  struct stat st;
  if (::fstat(slot.fd.Get(), &st) != 0)
    RaiseFileError(MapErrno(errno, kDeviceIOError), slot.name, errno, where);
  int64_t length = st.st_size;
  // Bytes still held for writing belong to the file already.
  if (slot.mode == Mode::kWriting) length = std::max(length, slot.blockAt + int64_t(slot.end));
  return length;
}

void SeekFile(int number, int64_t position, std::source_location where) {
  FileSlot& slot = OpenSlot(number, Mode::kReading, where);
  if (position <= 0)
    RaiseFileFault(kBadRecordNumber, slot.name, FileFault::kPositionBeforeStart, where);
  if (slot.fromMemory) {
    slot.memoryOffset = position - 1;
  } else if (::lseek(slot.fd.Get(), position - 1, SEEK_SET) < 0) {
    int err = errno;
    RaiseFileError(
        err == EINVAL || err == ESPIPE ? kBadRecordNumber : MapErrno(err, kDeviceIOError),
        slot.name, err, where);
  }
  // What was read ahead belongs to the old place; the next read starts afresh.
  ResetBuffer(slot, position - 1, kFileReadAfterSeek);
}

int64_t FilePosition(int number) {
  if (!IsOpen(number)) return 0;
  const FileSlot& slot = slots[number];
  if (slot.mode == Mode::kWriting) return slot.blockAt + int64_t(slot.end) + 1;
  return slot.blockAt + int64_t(slot.begin) + 1;
}

namespace {

// Buffered when the block is used up (or the call is wrong): reads the next block.
[[gnu::noinline]] std::string_view Refill(int number, std::source_location where) {
  FileSlot& slot = OpenSlot(number, Mode::kReading, where);
  if (slot.begin == slot.end) {
    const size_t want = slot.nextRead;
    ResetBuffer(slot, slot.blockAt + int64_t(slot.end));
    if (slot.fromMemory) {
      const int64_t left = std::max<int64_t>(0, int64_t(slot.memory.size()) - slot.memoryOffset);
      const size_t n = static_cast<size_t>(std::min<int64_t>(left, int64_t(want)));
      if (n > 0) std::memcpy(slot.block.get(), slot.memory.data() + slot.memoryOffset, n);
      slot.memoryOffset += int64_t(n);
      slot.end = n;
      return std::string_view(slot.block.get(), n);
    }
    for (;;) {
      ssize_t n = ::read(slot.fd.Get(), slot.block.get(), want);
      if (n >= 0) {
        slot.end = static_cast<size_t>(n);
        break;
      }
      if (errno != EINTR) RaiseFileError(MapErrno(errno, kDeviceIOError), slot.name, errno, where);
    }
  }
  return std::string_view(slot.block.get() + slot.begin, slot.end - slot.begin);
}

}  // namespace

std::string_view Buffered(int number, std::source_location where) {
  // Called once or twice for every line read: the usual case costs a few instructions.
  if (number >= 1 && number <= kMaxFiles) {
    const FileSlot& slot = slots[number];
    if (slot.mode == Mode::kReading && slot.begin != slot.end) [[likely]]
      return std::string_view(slot.block.get() + slot.begin, slot.end - slot.begin);
  }
  return Refill(number, where);
}

void Consume(int number, size_t n) {
  if (!IsOpen(number)) return;
  FileSlot& slot = slots[number];
  const size_t end = std::min(slot.end, slot.begin + n);
  if (slot.watch.take != nullptr) [[unlikely]]
    slot.watch.take(slot.watch.context,
                    std::string_view(slot.block.get() + slot.begin, end - slot.begin));
  slot.begin = end;
}

void WatchConsumed(int number, ConsumeWatch watch) {
  if (IsOpen(number)) slots[number].watch = watch;
}

void WriteBytes(int number, std::string_view bytes, std::source_location where) {
  FileSlot& slot = OpenSlot(number, Mode::kWriting, where);
  while (!bytes.empty()) {
    if (slot.end == kBlockSize) {
      if (int err = Flush(slot)) RaiseFileError(WriteError(err), slot.name, err, where);
    }
    size_t take = std::min(bytes.size(), kBlockSize - slot.end);
    std::memcpy(slot.block.get() + slot.end, bytes.data(), take);
    slot.end += take;
    bytes.remove_prefix(take);
  }
}

size_t WriteRoom(int number) {
  if (!IsOpen(number) || slots[number].mode != Mode::kWriting) return 0;
  return kBlockSize - slots[number].end;
}

void CloseFile(int number, std::source_location where) {
  FileSlot& slot = SlotOf(number, where);
  if (slot.mode == Mode::kClosed) return;
  if (int err = CloseSlot(slot)) RaiseFileError(WriteError(err), slot.name, err, where);
}

void CloseAllFiles(bool quietly, std::source_location where) {
  int firstErr = 0;
  const FileSlot* failed = nullptr;
  for (int number = 1; number <= kMaxFiles; ++number) {
    FileSlot& slot = slots[number];
    if (slot.mode == Mode::kClosed) continue;
    int err = CloseSlot(slot);
    if (firstErr == 0 && err != 0) {
      firstErr = err;
      failed = &slot;
    }
  }
  // Every file is closed before a failure is reported, so the report's own
  // close finds nothing left to fail on.
  if (failed != nullptr && !quietly)
    RaiseFileError(WriteError(firstErr), failed->name, firstErr, where);
}

void DeleteFile(std::string_view name, std::source_location where) {
  std::string path(name);
  if (::unlink(path.c_str()) != 0) {
    int err = errno;
    RaiseFileError(err == ENOENT ? kFileNotFound : kPathFileAccessError, path, err, where);
  }
}

bool DeleteWrittenFile(std::string_view name, std::source_location where) {
  std::string path(name);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    RaiseFileError(kPathFileAccessError, path, errno, where);
  }
  if (!written || IdentityOf(st) != *written) return false;
  if (::unlink(path.c_str()) != 0) {
    if (errno == ENOENT) return false;  // gone since the look
    RaiseFileError(kPathFileAccessError, path, errno, where);
  }
  return true;
}

bool OpenClosedStandardFiles() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is this one: those below it are open.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened != fd) {
      if (opened >= 0) ::close(opened);
      return false;
    }
  }
  return true;
}

std::optional<FileFailure> LastFileFailure() {
  return lastFailure;
}

std::string_view FaultWords(FileFault fault) {
  for (const auto& [f, words] : kFaultWords)
    if (f == fault) return words;
  return {};
}

void RaiseFileFault(int number, std::string_view name, std::string_view what,
                    std::source_location where) {
  lastFailure = FileFailure{std::string(name), std::string(what)};
  RaiseError(number, where);
}

void RaiseFileFault(int number, std::string_view name, FileFault fault,
                    std::source_location where) {
  RaiseFileFault(number, name, FaultWords(fault), where);
}

std::optional<std::string> OpenFileName(int number) {
  if (!IsOpen(number)) return std::nullopt;
  return slots[number].name;
}

void ForgetFileFailure() {
  lastFailure.reset();
}

void ServeFromMemory(std::string name, std::string_view bytes) {
  if (name.empty()) {
    served.reset();
  } else {
    served = ServedFile{std::move(name), bytes};
  }
}

}  // namespace base
