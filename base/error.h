// Run-time errors: the one way a failure ends the program. RaiseError never
// returns; it unwinds to main, which writes the report, closes the files,
// restores the terminal and exits 255. Nothing else catches it. This is the
// ground floor: every layer raises errors, so it depends on nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace base {

// Error numbers the reader's operations raise.
enum ErrorNumber : int {
  kIllegalFunctionCall = 5,
  kOutOfMemory = 7,
  kOutOfStringSpace = 14,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kDeviceIOError = 57,
  kDiskFull = 61,
  kInputPastEndOfFile = 62,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// Where the failing operation was called: two 16-bit values shown as
// XXXX:XXXX. They are derived from the calling site, so they stay the same
// from run to run.
struct FailurePlace {
  uint16_t segment = 0;
  uint16_t offset = 0;
};

FailurePlace PlaceOf(const std::source_location& where);

// The file a failure concerns: its name as the user typed it or as the reader
// names it, and what is wrong in plain words (what the system said, or the
// reader's own reason to refuse the file). Empty words: the reading of the
// file's data found the fault, and the error's number tells what it means.
struct FileFailure {
  std::string name;
  std::string what;
  friend bool operator==(const FileFailure&, const FileFailure&) = default;
};

// Thrown by RaiseError. Deliberately not a std::exception: only main catches it.
struct RunTimeError {
  int number;
  FailurePlace place;
  // The file it concerns, when it concerns one (not out of memory, say).
  std::optional<FileFailure> file;
};

// Thrown to end the program on its own (exit status 0), unwinding like an error.
struct NormalEnd {};

[[noreturn]] void RaiseError(int number,
                             std::source_location where = std::source_location::current());
// The same for a failure that concerns a file, which the report names.
[[noreturn]] void RaiseError(int number, FileFailure file,
                             std::source_location where = std::source_location::current());
[[noreturn]] void EndProgram();

// The message of an error number; "Unprintable error" for one without a message.
std::string_view ErrorMessage(int number);

// "<message> in module KVREADER at address XXXX:XXXX"
std::string ReportLine(const RunTimeError& error);

}  // namespace base
