// The file layer: each file an object that owns its descriptor and one large
// block buffer (read ahead for reading, gathered for writing), or reads bytes
// in memory the same way; the extract file's lock beside it. It turns every
// failure of the operating system into the fitting run-time error.
#include "base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "base/error.h"

namespace base {

namespace {

constexpr size_t kBlockSize = kFileBlockSize;

// Owns one open descriptor while a file is being opened; the file takes it
// over once every check has passed.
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
  int Release() { return std::exchange(fd_, -1); }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Closes a descriptor and reports close's own errno (0 on success): a
// delayed write error of the file system may only show here.
int CloseDescriptor(int fd) {
  if (fd < 0) return 0;
  return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

// A block lies on a page boundary: the kernel's copy into (and out of) a
// buffer that starts 16 bytes into a page runs several times slower on some
// processors than into an aligned one, and a plain allocation of this size
// starts just there.
constexpr size_t kBlockAlignment = 4096;

// How often a name is opened again when the lock was had on a file that its
// holder deleted meanwhile.
constexpr int kLockTries = 10;

FileIdentity IdentityOf(const struct stat& st) {
  return {uint64_t(st.st_dev), uint64_t(st.st_ino)};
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

int WriteError(int err) {
  return MapErrno(err, kDeviceIOError);
}

// Raises the error for a failure the system reported on the named file,
// what the system said going with it to the report.
[[noreturn]] void RaiseFileError(int number, std::string_view name, int err,
                                 std::source_location where) {
  RaiseFileFault(number, name, std::strerror(err), where);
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

// --- Opening and closing

File::File(std::string name, int fd, Mode mode, bool regular)
    : name_(std::move(name)), fd_(fd), mode_(mode), regular_(regular) {}

File::File(File&& other) noexcept {
  *this = std::move(other);
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    CloseQuietly();
    name_ = std::move(other.name_);
    fd_ = std::exchange(other.fd_, -1);
    mode_ = std::exchange(other.mode_, Mode::kClosed);
    regular_ = std::exchange(other.regular_, false);
    fromMemory_ = std::exchange(other.fromMemory_, false);
    memory_ = std::exchange(other.memory_, {});
    block_ = std::move(other.block_);
    blockSize_ = std::exchange(other.blockSize_, 0);
    data_ = std::exchange(other.data_, nullptr);
    begin_ = std::exchange(other.begin_, 0);
    end_ = std::exchange(other.end_, 0);
    held_ = std::exchange(other.held_, 0);
    blockAt_ = std::exchange(other.blockAt_, 0);
    nextRead_ = std::exchange(other.nextRead_, kBlockSize);
    watch_ = std::exchange(other.watch_, {});
  }
  return *this;
}

File::~File() {
  CloseQuietly();
}

File File::OpenForReading(std::string_view name, std::source_location where) {
  CheckName(name, name, where);
  return OpenFound(ResolveName(name), name, where);
}

File File::OpenFound(const std::string& path, std::string_view shownName,
                     std::source_location where) {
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
  return File(std::string(shownName), fd.Release(), Mode::kReading, S_ISREG(st.st_mode));
}

File File::OverBytes(std::string name, std::string_view bytes) {
  File file(std::move(name), -1, Mode::kReading, /*regular=*/true);
  file.fromMemory_ = true;
  file.memory_ = bytes;
  return file;
}

void File::Close(std::source_location where) {
  if (int err = CloseQuietly()) RaiseFileError(WriteError(err), name_, err, where);
}

int File::CloseQuietly() {
  if (mode_ == Mode::kClosed) return 0;
  int err = mode_ == Mode::kWriting ? Flush() : 0;
  const int closeErr = CloseDescriptor(std::exchange(fd_, -1));
  if (err == 0 && mode_ == Mode::kWriting) err = closeErr;
  mode_ = Mode::kClosed;
  regular_ = false;
  fromMemory_ = false;
  memory_ = {};
  block_.reset();
  blockSize_ = 0;
  held_ = 0;
  ResetBuffer(0);
  watch_ = {};
  return err;
}

void File::Require(Mode mode, std::source_location where) const {
  if (mode_ == Mode::kClosed) RaiseError(kIllegalFunctionCall, where);
  if (mode_ != mode) RaiseError(kBadFileMode, where);
}

// Taken at the first read or write, and again as the write buffer grows;
// "Out of memory" when it cannot be had.
void File::TakeBlock(size_t size, std::source_location where) {
  if (blockSize_ >= size) return;
  std::unique_ptr<char[], FreeBlock> taken(
      static_cast<char*>(std::aligned_alloc(kBlockAlignment, size)));
  if (!taken) RaiseError(kOutOfMemory, where);
  if (held_ > 0) std::memcpy(taken.get(), block_.get(), held_);
  block_ = std::move(taken);
  blockSize_ = size;
}

void File::ResetBuffer(int64_t at, size_t nextRead) {
  data_ = block_.get();
  begin_ = 0;
  end_ = 0;
  blockAt_ = at;
  nextRead_ = nextRead;
}

bool File::SameFile(const File& other) const {
  if (fd_ < 0 || other.fd_ < 0) return false;
  struct stat a, b;
  return ::fstat(fd_, &a) == 0 && ::fstat(other.fd_, &b) == 0 && IdentityOf(a) == IdentityOf(b);
}

// --- Reading

int64_t File::Length(std::source_location where) const {
  if (mode_ == Mode::kClosed) RaiseError(kIllegalFunctionCall, where);
  if (fromMemory_) return int64_t(memory_.size());
  struct stat st;
  if (::fstat(fd_, &st) != 0) RaiseFileError(MapErrno(errno, kDeviceIOError), name_, errno, where);
  int64_t length = st.st_size;
  // Bytes still held for writing belong to the file already.
  if (mode_ == Mode::kWriting) length = std::max(length, blockAt_ + int64_t(held_));
  return length;
}

void File::Seek(int64_t position, std::source_location where) {
  Require(Mode::kReading, where);
  if (position <= 0)
    RaiseFileFault(kBadRecordNumber, name_, FileFault::kPositionBeforeStart, where);
  if (!fromMemory_ && ::lseek(fd_, position - 1, SEEK_SET) < 0) {
    int err = errno;
    RaiseFileError(
        err == EINVAL || err == ESPIPE ? kBadRecordNumber : MapErrno(err, kDeviceIOError), name_,
        err, where);
  }
  // What was read ahead belongs to the old place; the next read starts afresh.
  ResetBuffer(position - 1, kFileReadAfterSeek);
}

int64_t File::Position() const {
  switch (mode_) {
    case Mode::kClosed:
      return 0;
    case Mode::kWriting:
      return blockAt_ + int64_t(held_) + 1;
    case Mode::kReading:
      break;
  }
  return blockAt_ + int64_t(begin_) + 1;
}

// Buffered when the bytes read ahead are used up (or the call is wrong):
// reads the next block. Bytes in memory are handed out where they stand.
std::string_view File::Refill(std::source_location where) {
  Require(Mode::kReading, where);
  const size_t want = nextRead_;
  ResetBuffer(blockAt_ + int64_t(end_));
  if (fromMemory_) {
    const int64_t left = std::max<int64_t>(0, int64_t(memory_.size()) - blockAt_);
    end_ = static_cast<size_t>(std::min<int64_t>(left, int64_t(want)));
    data_ = end_ > 0 ? memory_.data() + blockAt_ : memory_.data();
    return std::string_view(data_, end_);
  }
  TakeBlock(kBlockSize, where);
  data_ = block_.get();
  for (;;) {
    ssize_t n = ::read(fd_, block_.get(), want);
    if (n >= 0) {
      end_ = static_cast<size_t>(n);
      break;
    }
    if (errno != EINTR) RaiseFileError(MapErrno(errno, kDeviceIOError), name_, errno, where);
  }
  return std::string_view(data_, end_);
}

size_t File::ReadAt(int64_t position, char* bytes, size_t n, std::source_location where) {
  Require(Mode::kReading, where);
  if (position <= 0)
    RaiseFileFault(kBadRecordNumber, name_, FileFault::kPositionBeforeStart, where);
  const int64_t at = position - 1;
  if (fromMemory_) {
    const size_t left = size_t(std::max<int64_t>(0, int64_t(memory_.size()) - at));
    const size_t take = std::min(left, n);
    if (take > 0) std::memcpy(bytes, memory_.data() + at, take);
    return take;
  }
  size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd_, bytes + done, n - done, off_t(at + int64_t(done)));
    if (got == 0) break;
    if (got > 0) {
      done += size_t(got);
    } else if (const int err = errno; err != EINTR) {
      // As Seek and Refill name them: a file that cannot be positioned, a failed read.
      RaiseFileError(
          err == EINVAL || err == ESPIPE ? kBadRecordNumber : MapErrno(err, kDeviceIOError), name_,
          err, where);
    }
  }
  return done;
}

// --- Writing

void File::WriteBytes(std::string_view bytes, std::source_location where) {
  Require(Mode::kWriting, where);
  while (!bytes.empty()) {
    if (held_ == kBlockSize) {
      if (int err = Flush()) RaiseFileError(WriteError(err), name_, err, where);
    }
    size_t take = std::min(bytes.size(), kBlockSize - held_);
    if (held_ + take > blockSize_) GrowWriteBlock(held_ + take, where);
    std::memcpy(block_.get() + held_, bytes.data(), take);
    held_ += take;
    bytes.remove_prefix(take);
  }
}

// Doubles the write buffer until it holds `needed` bytes (at most a block):
// most extracts are far smaller than a block.
void File::GrowWriteBlock(size_t needed, std::source_location where) {
  size_t size = std::max(blockSize_, kFileFirstWriteBlock);
  while (size < needed) size *= 2;
  TakeBlock(std::min(size, kBlockSize), where);
}

size_t File::WriteRoom() const {
  return mode_ == Mode::kWriting ? kBlockSize - held_ : 0;
}

void File::Empty(std::source_location where) {
  Require(Mode::kWriting, where);
  held_ = 0;
  blockAt_ = 0;
  while (::ftruncate(fd_, 0) != 0)
    if (errno != EINTR) RaiseFileError(ErrorForErrno(errno, true), name_, errno, where);
  if (::lseek(fd_, 0, SEEK_SET) < 0)
    RaiseFileError(ErrorForErrno(errno, true), name_, errno, where);
}

// Writes out everything gathered, riding over interrupted and partial
// writes. Returns 0 or the errno of the failed write; what could not be
// written is dropped, so a later close does not try it again.
int File::Flush() {
  size_t done = 0;
  int err = 0;
  while (done < held_) {
    ssize_t n = ::write(fd_, block_.get() + done, held_ - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      err = n < 0 ? errno : ENOSPC;  // a write of nothing: the file cannot grow
      break;
    }
  }
  blockAt_ += static_cast<int64_t>(done);
  held_ = 0;
  return err;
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

// The extract file opened, checked and locked: which file it is, and
// whether the file system keeps locks.
struct LockedOpen {
  UniqueFd fd;
  FileIdentity identity;
  bool locked = false;
};

LockedOpen OpenAndLock(const std::string& path, std::source_location where) {
  for (int tries = 1;; ++tries) {
    // O_NOFOLLOW: never write through a link. O_NONBLOCK: a FIFO without a
    // reader fails at once (ENXIO) instead of hanging the open. No O_TRUNC:
    // nothing is emptied or written before the type and the lock are checked.
    UniqueFd fd(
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
    if (lockErr != 0) return {std::move(fd), IdentityOf(st), false};
    // Its holder may have deleted the file between the open and the lock: the
    // lock then stands on a file that no name leads to, and the name is
    // opened again. A name that cannot be looked at is its own failure.
    struct stat named;
    const bool found = ::lstat(path.c_str(), &named) == 0;
    if (!found && errno != ENOENT) RaiseFileError(ErrorForErrno(errno, true), path, errno, where);
    if (found && IdentityOf(st) == IdentityOf(named)) return {std::move(fd), IdentityOf(st), true};
    if (tries == kLockTries)
      RaiseFileFault(kPermissionDenied, path, FileFault::kInUseByAnotherReader, where);
  }
}

}  // namespace

File File::OpenForWriting(std::string_view name, WriteLock& lock, std::source_location where) {
  CheckName(name, name, where);
  // A write past the file-size limit must fail with EFBIG ("Disk full"), not
  // kill the program before it can report.
  std::signal(SIGXFSZ, SIG_IGN);
  // This program's own earlier lock would refuse the new one.
  lock.Release();
  const std::string path(name);
  LockedOpen opened = OpenAndLock(path, where);
  const int fd = opened.fd.Get();
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
    RaiseFileError(ErrorForErrno(errno, true), path, errno, where);
  // The lock belongs to the open file description: a second descriptor of
  // it keeps the lock standing past the file's close.
  UniqueFd lockFd;
  if (opened.locked) {
    lockFd = UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!lockFd.Valid()) RaiseFileError(ErrorForErrno(errno, true), path, errno, where);
  }
  File file(path, opened.fd.Release(), Mode::kWriting, /*regular=*/true);
  file.TakeBlock(kFileFirstWriteBlock, where);
  lock.fd_ = lockFd.Release();
  lock.path_ = path;
  lock.written_ = opened.identity;
  return file;
}

// --- The held file

HeldFile::HeldFile(HeldFile&& other) noexcept {
  *this = std::move(other);
}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
    fromMemory_ = std::exchange(other.fromMemory_, false);
    memory_ = std::exchange(other.memory_, {});
  }
  return *this;
}

HeldFile::~HeldFile() {
  if (fd_ >= 0) ::close(fd_);
}

HeldFile HeldFile::Of(const File& file, std::source_location where) {
  file.Require(File::Mode::kReading, where);
  HeldFile held;
  held.name_ = file.name_;
  if (file.fromMemory_) {
    held.fromMemory_ = true;
    held.memory_ = file.memory_;
    return held;
  }
  held.fd_ = ::fcntl(file.fd_, F_DUPFD_CLOEXEC, 0);
  if (held.fd_ < 0) RaiseFileError(ErrorForErrno(errno, false), file.name_, errno, where);
  return held;
}

File HeldFile::Open(std::source_location where) const {
  if (!Holds()) RaiseError(kIllegalFunctionCall, where);
  if (fromMemory_) return File::OverBytes(name_, memory_);
  UniqueFd fd(::fcntl(fd_, F_DUPFD_CLOEXEC, 0));
  if (!fd.Valid()) RaiseFileError(ErrorForErrno(errno, false), name_, errno, where);
  // The descriptors share one position, which the last reading left anywhere.
  if (::lseek(fd.Get(), 0, SEEK_SET) < 0)
    RaiseFileError(MapErrno(errno, kDeviceIOError), name_, errno, where);
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0) RaiseFileError(ErrorForErrno(errno, false), name_, errno, where);
  return File(name_, fd.Release(), File::Mode::kReading, S_ISREG(st.st_mode));
}

FileStamp HeldFile::Stamp(std::source_location where) const {
  if (fromMemory_) return {int64_t(memory_.size()), 0};
  if (fd_ < 0) RaiseError(kIllegalFunctionCall, where);
  struct stat st;
  if (::fstat(fd_, &st) != 0) RaiseFileError(MapErrno(errno, kDeviceIOError), name_, errno, where);
  return {int64_t(st.st_size), int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// --- The write lock

WriteLock::WriteLock(WriteLock&& other) noexcept {
  *this = std::move(other);
}

WriteLock& WriteLock::operator=(WriteLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    written_ = std::exchange(other.written_, std::nullopt);
  }
  return *this;
}

void WriteLock::Release() {
  // Unlocked before the close: the lock belongs to the open file, which
  // something else may still hold for a moment (a process looking at this
  // one's open files), and a close alone would leave the lock standing until
  // that ends.
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
  }
  path_.clear();
  written_.reset();
}

bool WriteLock::DeleteWrittenFile(std::source_location where) {
  if (!written_) return false;
  struct stat st;
  if (::lstat(path_.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    RaiseFileError(kPathFileAccessError, path_, errno, where);
  }
  if (IdentityOf(st) != *written_) return false;
  if (::unlink(path_.c_str()) != 0) {
    if (errno == ENOENT) return false;  // gone since the look
    RaiseFileError(kPathFileAccessError, path_, errno, where);
  }
  return true;
}

// --- Names and the rest

bool NamesFolder(std::string_view name) {
  std::string path = ResolveName(name);
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void DeleteFile(std::string_view name, std::source_location where) {
  std::string path(name);
  if (::unlink(path.c_str()) != 0) {
    int err = errno;
    RaiseFileError(err == ENOENT ? kFileNotFound : kPathFileAccessError, path, err, where);
  }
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

std::string_view FaultWords(FileFault fault) {
  for (const auto& [f, words] : kFaultWords)
    if (f == fault) return words;
  return {};
}

void RaiseFileFault(int number, std::string_view name, std::string_view what,
                    std::source_location where) {
  RaiseError(number, FileFailure{std::string(name), std::string(what)}, where);
}

void RaiseFileFault(int number, std::string_view name, FileFault fault,
                    std::source_location where) {
  RaiseFileFault(number, name, FaultWords(fault), where);
}

void RaiseDataFault(int number, const File& file, std::source_location where) {
  RaiseError(number, FileFailure{file.Name(), {}}, where);
}

}  // namespace base
