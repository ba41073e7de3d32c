// The file layer: a file is an object, owned by whoever reads or writes it,
// opened, read in large blocks, written through a buffer, positioned, and
// closed when its owner is done with it. Every failure of the operating
// system becomes the fitting run-time error, naming the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "base/error.h"

namespace base {

// The size of one read or write of the file system, and of each file's buffer.
inline constexpr size_t kFileBlockSize = size_t{1} << 18;
// The size of the first read after a positioning: a view of the file (23
// lines) needs a few KiB, and a whole block would cost more than drawing
// them; reading goes on in whole blocks after it.
inline constexpr size_t kFileReadAfterSeek = size_t{16} << 10;
// The write buffer a file opened for writing starts with; it doubles, as
// more is gathered, up to kFileBlockSize.
inline constexpr size_t kFileFirstWriteBlock = size_t{16} << 10;

// A file's size and the time it was last written: what tells that it changed.
struct FileStamp {
  int64_t size = 0;
  int64_t writtenNs = 0;  // nanoseconds since the epoch
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Who is shown every byte consumed from a file open for reading, in the
// pieces Consume takes (the page scan's check of the document's text sees
// each byte it reads, once, whichever reading took it). Bytes read again
// after a Seek are shown again.
struct ConsumeWatch {
  void (*take)(void* context, std::string_view bytes) = nullptr;
  void* context = nullptr;
};

// Where a file is on its device: what tells two names of one file apart from
// two files.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

class WriteLock;

// One open file: its descriptor (or, for tests, bytes in memory read as a
// file on disk is), one large block read ahead or gathered for writing, and
// who watches what is consumed. Move-only; closed when the object goes.
class File {
 public:
  File() = default;  // no file: reading, writing or positioning it is "Illegal function call"
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  // Closes the file. What it still holds for writing is written out, and a
  // failure of that is not raised (the file may be closing because an error
  // unwinds): Close is the way to see it.
  ~File();

  // Opens an existing file for reading, positioned at its first byte. A name
  // that is not found as it is, is matched part by part without regard to
  // case. "Bad file name" for a name the reader refuses (control characters,
  // * ?, and the characters " + , : ; < = > [ ] |, or too long); "Device
  // unavailable" for a name that starts with a drive letter and a colon
  // (this system has no drives).
  static File OpenForReading(std::string_view name,
                             std::source_location where = std::source_location::current());

  // Opens the file at exactly this path for reading (a path ResolveTypedName
  // or ResolveName gave): no name rule, no matching. Errors as OpenForReading,
  // calling the file `shownName` (the name the user typed).
  static File OpenFound(const std::string& path, std::string_view shownName,
                        std::source_location where = std::source_location::current());

  // Opens the extract file for writing, positioned at its first byte: created
  // (owner read and write only) when it does not exist, otherwise opened as
  // it is; Empty empties it once the caller knows it may. It is never opened
  // through a symbolic link and must be a regular file with no other name (a
  // hard link would have another file overwritten); anything else is
  // "Path/File access error". The file is locked for this program alone (an
  // exclusive advisory lock that every reader takes), and `lock` keeps that
  // lock past the file's close until it is released: a file that another
  // reader holds locked is "Permission denied", before a byte is written.
  // What `lock` held before is given up first.
  static File OpenForWriting(std::string_view name, WriteLock& lock,
                             std::source_location where = std::source_location::current());

  // A file read from these bytes (they must outlive every reading of it),
  // block by block and positioned as the same file on disk is, with no
  // system call: for tests and fuzz targets, which read a new small file for
  // every input. `name` is what a failure calls it.
  static File OverBytes(std::string name, std::string_view bytes);

  bool IsOpen() const { return mode_ != Mode::kClosed; }
  // Whether it is a regular file (not a FIFO, a device or the like).
  bool IsRegular() const { return IsOpen() && regular_; }
  // The name a failure's report calls it.
  const std::string& Name() const { return name_; }
  // Whether the two are one file (the same device and file number).
  bool SameFile(const File& other) const;

  // The size of the whole file in bytes.
  int64_t Length(std::source_location where = std::source_location::current()) const;
  // Positions the file at a byte (first byte = 1). A position of 0 or less is
  // "Bad record number". Reading may go on after the file was at its end.
  void Seek(int64_t position, std::source_location where = std::source_location::current());
  // The 1-based position of the next byte to be read (or written); 0 when closed.
  int64_t Position() const;

  // The bytes read ahead and not yet consumed, refilled from the file when
  // none are left. Empty only at the physical end of the file. Called once
  // or twice for every line read: the usual case costs a few instructions.
  std::string_view Buffered(std::source_location where = std::source_location::current()) {
    if (begin_ != end_) [[likely]]
      return std::string_view(data_ + begin_, end_ - begin_);
    return Refill(where);
  }
  // Reads up to n bytes from the 1-based position on straight into `bytes`,
  // past the read-ahead (which stays as it is), and returns how many: fewer
  // only at the physical end of the file. For a reader with a buffer of its
  // own, which a copy through the read-ahead would cost a second copy.
  size_t ReadAt(int64_t position, char* bytes, size_t n,
                std::source_location where = std::source_location::current());
  // Marks the first n bytes of Buffered() as consumed.
  void Consume(size_t n) {
    const size_t end = n < end_ - begin_ ? begin_ + n : end_;
    if (watch_.take != nullptr) [[unlikely]]
      watch_.take(watch_.context, std::string_view(data_ + begin_, end - begin_));
    begin_ = end;
  }
  // Shows the watch every byte consumed from now on; an empty one ends it.
  void Watch(ConsumeWatch watch) { watch_ = watch; }

  // Appends to the write buffer; written out when the buffer fills and at close.
  void WriteBytes(std::string_view bytes,
                  std::source_location where = std::source_location::current());
  // The bytes that WriteBytes still gathers before the buffer is written out
  // (0 when the file is not open for writing).
  size_t WriteRoom() const;
  // Empties the file open for writing (and drops what it still holds).
  void Empty(std::source_location where = std::source_location::current());

  // Closes the file, writing out what it still holds: a failure of that is
  // raised, after the close. Nothing is left to fail on afterwards.
  void Close(std::source_location where = std::source_location::current());

 private:
  friend class HeldFile;
  enum class Mode : uint8_t { kClosed, kReading, kWriting };
  struct FreeBlock {
    void operator()(char* block) const { std::free(block); }
  };

  File(std::string name, int fd, Mode mode, bool regular);
  std::string_view Refill(std::source_location where);
  // Makes the block at least `size` bytes, keeping the bytes gathered.
  void TakeBlock(size_t size, std::source_location where);
  [[gnu::noinline]] void GrowWriteBlock(size_t needed, std::source_location where);
  // Starts the read-ahead afresh at file offset `at` (0-based).
  void ResetBuffer(int64_t at, size_t nextRead = kFileBlockSize);
  int Flush();
  // Closes; returns the errno of a failed write-out or close (0 if none).
  int CloseQuietly();
  void Require(Mode mode, std::source_location where) const;

  std::string name_;
  int fd_ = -1;
  Mode mode_ = Mode::kClosed;
  bool regular_ = false;
  bool fromMemory_ = false;
  std::string_view memory_;                   // the bytes of a file over bytes
  std::unique_ptr<char[], FreeBlock> block_;  // taken at the first read or write
  size_t blockSize_ = 0;                      // the room of block_
  const char* data_ = nullptr;  // reading: the bytes read ahead (the block, or the memory)
  size_t begin_ = 0;            // reading: first byte not yet consumed
  size_t end_ = 0;              // reading: bytes read ahead
  size_t held_ = 0;             // writing: bytes gathered
  int64_t blockAt_ = 0;         // file offset (0-based) of data_[0], or of the gathered bytes
  size_t nextRead_ = kFileBlockSize;
  ConsumeWatch watch_;
};

// A file held open apart from any reading of it, for as long as the object
// lives: the file a name led to when it was held, whatever the name leads to
// later (a file renamed over it, or its removal, leaves it as it was).
class HeldFile {
 public:
  HeldFile() = default;  // holds nothing
  HeldFile(HeldFile&& other) noexcept;
  HeldFile& operator=(HeldFile&& other) noexcept;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile();

  // Holds the file open for reading (a second descriptor of it).
  static HeldFile Of(const File& file,
                     std::source_location where = std::source_location::current());

  bool Holds() const { return fd_ >= 0 || fromMemory_; }
  // The held file open for reading, positioned at its first byte. "Illegal
  // function call" when nothing is held.
  File Open(std::source_location where = std::source_location::current()) const;
  FileStamp Stamp(std::source_location where = std::source_location::current()) const;

 private:
  int fd_ = -1;
  std::string name_;  // as the system was given it, for a failure's record
  bool fromMemory_ = false;
  std::string_view memory_;
};

// What the extract file keeps from its opening for writing until the main
// loop has deleted it: the exclusive lock on it, which ends only here,
// whatever still holds the file open (the extraction's file is closed, the
// viewer opens and closes it meanwhile), and which file it was, so that its
// name is deleted only while it still leads to that file. Move-only; the
// lock ends when the object goes.
class WriteLock {
 public:
  WriteLock() = default;
  WriteLock(WriteLock&& other) noexcept;
  WriteLock& operator=(WriteLock&& other) noexcept;
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  ~WriteLock() { Release(); }

  // Whether it stands for a file written (with a lock, or on a file system
  // that keeps none, without).
  bool Holds() const { return written_.has_value(); }
  // Deletes the file under the name it was opened by, only while the name
  // still leads to that file (the same device and file number). A name that
  // is gone, or that has come to name another file, is left alone: false.
  bool DeleteWrittenFile(std::source_location where = std::source_location::current());
  // Gives up the lock; the file is no longer the one DeleteWrittenFile deletes.
  void Release();

 private:
  friend class File;
  // A second descriptor of the file's open file description, which the lock
  // belongs to; -1 on a file system that keeps no locks.
  int fd_ = -1;
  std::string path_;
  std::optional<FileIdentity> written_;
};

// Whether the name (found as File::OpenForReading would find it) is a folder.
bool NamesFolder(std::string_view name);

void DeleteFile(std::string_view name,
                std::source_location where = std::source_location::current());

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
// that no file the reader opens later takes the place of standard input,
// output or error. False when one of them cannot be had.
bool OpenClosedStandardFiles();

// What the reader itself finds wrong with a file; FaultWords gives the words.
enum class FileFault {
  kNotRegularFile,
  kSymbolicLink,
  kMoreThanOneName,
  kInUseByAnotherReader,
  kNameTooLong,
  kControlCharacterInName,
  kCharacterNotInNames,
  kNameWithDrive,
  kPositionBeforeStart,
};
std::string_view FaultWords(FileFault fault);

// Raises `number` for a file that the reader refuses on its own grounds,
// the name and the words going with the error to the report.
[[noreturn]] void RaiseFileFault(int number, std::string_view name, std::string_view what,
                                 std::source_location where = std::source_location::current());
[[noreturn]] void RaiseFileFault(int number, std::string_view name, FileFault fault,
                                 std::source_location where = std::source_location::current());
// Raises `number` for a fault the reading of the file's data found (no
// failure of the system): the report says what the number means for a file.
[[noreturn]] void RaiseDataFault(int number, const File& file,
                                 std::source_location where = std::source_location::current());

// The run-time error for an errno value from opening, reading or writing.
int ErrorForErrno(int err, bool writing);

// Finds an existing file: the name as it is, else each part of the path
// matched without regard to case (an exact match first; among several others,
// the first in byte order). From the first part that matches nothing on, the
// name stays as it was given, so it is unchanged when nothing matches.
std::string ResolveName(std::string_view name);

// The file a name typed by the user stands for: `typed` exactly when a file
// of that name exists, whatever characters it holds; otherwise `name` (the
// typed name capitalised), after the name rules of File::OpenForReading, as
// ResolveName finds it.
std::string ResolveTypedName(std::string_view typed, std::string_view name,
                             std::source_location where = std::source_location::current());

// Whether the name breaks the reader's file name rules ("Bad file name").
bool IsBadFileName(std::string_view name);

}  // namespace base
