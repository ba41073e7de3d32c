// Run-time errors: the one way a failure ends the program. RaiseError never
// returns; it unwinds to main, which writes the report, closes the files,
// restores the terminal and exits 255. Nothing else catches it. This is the
// ground floor: every layer raises errors, so it depends on nothing else.
#pragma once

#include <cstdint>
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

// Thrown by RaiseError. Deliberately not a std::exception: only main catches it.
struct RunTimeError {
  int number;
  FailurePlace place;
};

// Thrown to end the program on its own (exit status 0), unwinding like an error.
struct NormalEnd {};

[[noreturn]] void RaiseError(int number,
                             std::source_location where = std::source_location::current());
[[noreturn]] void EndProgram();

// The message of an error number; "Unprintable error" for one without a message.
std::string_view ErrorMessage(int number);

// "<message> in module KVREADER at address XXXX:XXXX"
std::string ReportLine(const RunTimeError& error);

}  // namespace base
