// The file layer: files known by number (1 and 2), opened, read in large
// blocks, written through a buffer, positioned, closed and deleted. Every
// failure of the operating system becomes the fitting run-time error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace base {

inline constexpr int kMaxFiles = 2;
// The size of one read or write of the file system, and of each file's buffer.
inline constexpr size_t kFileBlockSize = size_t{1} << 18;
// The size of the first read after a positioning: a view of the file (23
// lines) needs a few KiB, and a whole block would cost more than drawing
// them; reading goes on in whole blocks after it.
inline constexpr size_t kFileReadAfterSeek = size_t{16} << 10;

// Opens an existing file for reading, positioned at its first byte. A name
// that is not found as it is, is matched part by part without regard to case.
// "Bad file name" for a name the reader refuses (control characters, * ?,
// and the characters " + , : ; < = > [ ] |, or too long); "Device unavailable"
// for a name that starts with a drive letter and a colon (this system has no drives).
void OpenForReading(int number, std::string_view name,
                    std::source_location where = std::source_location::current());

// Opens the file at exactly this path for reading (a path ResolveTypedName or
// ResolveName gave): no name rule, no matching. Errors as OpenForReading; a
// failure's record calls the file `shownName` (the name the user typed).
void OpenFoundForReading(int number, const std::string& path, std::string_view shownName,
                         std::source_location where = std::source_location::current());

// Opens the extract file for writing, positioned at its first byte: created
// (owner read and write only) when it does not exist, otherwise opened as it
// is; EmptyFile empties it once the caller knows it may. It is never opened
// through a symbolic link and must be a regular file with no other name (a
// hard link would have another file overwritten); anything else is
// "Path/File access error". The file is locked for this program alone (an
// exclusive advisory lock that every reader takes) from here until
// ReleaseWriteLock, past its close and any opening for reading: a file that
// another reader holds locked is "Permission denied", before a byte is
// written. An earlier lock of this program is given up first.
void OpenForWriting(int number, std::string_view name,
                    std::source_location where = std::source_location::current());

// Whether two open files are one file (the same device and file number).
bool SameFile(int a, int b);

// Empties the file open for writing (and drops what it still holds).
void EmptyFile(int number, std::source_location where = std::source_location::current());

// Gives up the lock of OpenForWriting: it ends here, whatever still holds
// the file open (the program calls it with the file closed). The file is
// no longer the one DeleteWrittenFile deletes.
void ReleaseWriteLock();

// Whether the name (found as OpenForReading would find it) is a folder.
bool NamesFolder(std::string_view name);

bool IsOpen(int number);
// Whether the open file is a regular file (not a FIFO, a device or the like).
bool IsRegularFile(int number);

// A file's size and the time it was last written: what tells that it changed.
struct FileStamp {
  int64_t size = 0;
  int64_t writtenNs = 0;  // nanoseconds since the epoch
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// A file held open apart from the numbered ones, for as long as the object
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

  // Holds the file open for reading as `number` (a second descriptor of it).
  static HeldFile Of(int number, std::source_location where = std::source_location::current());

  bool Holds() const { return fd_ >= 0 || served_; }
  // Opens the held file for reading as `number`, positioned at its first
  // byte. "Illegal function call" when nothing is held.
  void OpenForReading(int number,
                      std::source_location where = std::source_location::current()) const;
  FileStamp Stamp(std::source_location where = std::source_location::current()) const;

 private:
  int fd_ = -1;
  std::string name_;     // as the system was given it, for a failure's record
  bool served_ = false;  // a file served from memory, held by its name
};

// The size of the whole file in bytes.
int64_t FileLength(int number, std::source_location where = std::source_location::current());

// Positions the file at a byte (first byte = 1). A position of 0 or less is
// "Bad record number". Reading may go on after the file was at its end.
void SeekFile(int number, int64_t position,
              std::source_location where = std::source_location::current());

// The 1-based position of the next byte to be read.
int64_t FilePosition(int number);

// The bytes read ahead and not yet consumed, refilled from the file when none
// are left. Empty only at the physical end of the file.
std::string_view Buffered(int number, std::source_location where = std::source_location::current());
// Marks the first n bytes of Buffered() as consumed.
void Consume(int number, size_t n);

// Who is shown every byte consumed from a file open for reading, in the
// pieces Consume takes (the page scan's check of the document's text sees
// each byte it reads, once, whichever reading took it). Bytes read again
// after a SeekFile are shown again. The watch ends when the file is closed.
struct ConsumeWatch {
  void (*take)(void* context, std::string_view bytes) = nullptr;
  void* context = nullptr;
};
void WatchConsumed(int number, ConsumeWatch watch);

// Appends to the file's write buffer; written out when the buffer fills and at close.
void WriteBytes(int number, std::string_view bytes,
                std::source_location where = std::source_location::current());

// The bytes that WriteBytes still gathers before the buffer is written out
// (0 when the file is not open for writing).
size_t WriteRoom(int number);

void CloseFile(int number, std::source_location where = std::source_location::current());
// Closes every open file, writing out what is still held. Raises on a failed
// write-out unless quietly is set (used by the error report, which cannot fail again).
void CloseAllFiles(bool quietly = false,
                   std::source_location where = std::source_location::current());

void DeleteFile(std::string_view name,
                std::source_location where = std::source_location::current());

// Deletes the file of this name only while it still is the file that
// OpenForWriting opened and ReleaseWriteLock has not let go (the same device
// and file number). A name that is gone, or that has come to name another
// file, is left alone: false.
bool DeleteWrittenFile(std::string_view name,
                       std::source_location where = std::source_location::current());

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
// that no file the reader opens later takes the place of standard input,
// output or error. False when one of them cannot be had.
bool OpenClosedStandardFiles();

// A failure on a named file that ended the program: the file's name as the
// user typed it or as the reader names it, and what is wrong in plain words
// (what the system said, or the reader's own reason to refuse the file).
struct FileFailure {
  std::string name;
  std::string what;
  friend bool operator==(const FileFailure&, const FileFailure&) = default;
};
// The last failure of that kind, if any: the program ends at its first.
// Errors that concern no file leave none (out of memory, a value out of range).
std::optional<FileFailure> LastFileFailure();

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
// keeping the name and the words for the report.
[[noreturn]] void RaiseFileFault(int number, std::string_view name, std::string_view what,
                                 std::source_location where = std::source_location::current());
[[noreturn]] void RaiseFileFault(int number, std::string_view name, FileFault fault,
                                 std::source_location where = std::source_location::current());

// The name of the file open as `number` as a failure's record would call
// it; nothing when it is not open.
std::optional<std::string> OpenFileName(int number);

// The run-time error for an errno value from opening, reading or writing.
int ErrorForErrno(int err, bool writing);

// Finds an existing file: the name as it is, else each part of the path
// matched without regard to case (an exact match first; among several others,
// the first in byte order). From the first part that matches nothing on, the
// name stays as it was given, so it is unchanged when nothing matches.
std::string ResolveName(std::string_view name);

// The file a name typed by the user stands for: `typed` exactly when a file
// of that name exists, whatever characters it holds; otherwise `name` (the
// typed name capitalised), after the name rules of OpenForReading, as
// ResolveName finds it.
std::string ResolveTypedName(std::string_view typed, std::string_view name,
                             std::source_location where = std::source_location::current());

// Whether the name breaks the reader's file name rules ("Bad file name").
bool IsBadFileName(std::string_view name);

}  // namespace base
