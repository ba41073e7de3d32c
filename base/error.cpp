// Run-time errors: the message table, the failure place and the report line.
#include "base/error.h"

#include <array>
#include <cstdio>
#include <utility>

namespace base {

namespace {

constexpr std::array<std::pair<int, std::string_view>, 17> kMessages{{
    {kIllegalFunctionCall, "Illegal function call"},
    {kOutOfMemory, "Out of memory"},
    {kOutOfStringSpace, "Out of string space"},
    {kFileNotFound, "File not found"},
    {kBadFileMode, "Bad file mode"},
    {kDeviceIOError, "Device I/O error"},
    {kDiskFull, "Disk full"},
    {kInputPastEndOfFile, "Input past end of file"},
    {kBadRecordNumber, "Bad record number"},
    {kBadFileName, "Bad file name"},
    {kTooManyFiles, "Too many files"},
    {kDeviceUnavailable, "Device unavailable"},
    {kPermissionDenied, "Permission denied"},
    {kDiskNotReady, "Disk not ready"},
    {kDiskMediaError, "Disk-media error"},
    {kPathFileAccessError, "Path/File access error"},
    {kPathNotFound, "Path not found"},
}};

constexpr std::string_view kModuleName = "KVREADER";

}  // namespace

// The segment is a 16-bit hash of the source file's name (its last path part,
// so the build folder does not matter), the offset the line of the call.
FailurePlace PlaceOf(const std::source_location& where) {
  std::string_view file = where.file_name();
  if (auto slash = file.find_last_of('/'); slash != std::string_view::npos)
    file.remove_prefix(slash + 1);
  uint32_t hash = 2166136261u;  // FNV-1a
  for (char c : file) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  return {static_cast<uint16_t>(hash ^ (hash >> 16)), static_cast<uint16_t>(where.line())};
}

void RaiseError(int number, std::source_location where) {
  throw RunTimeError{number, PlaceOf(where), std::nullopt};
}

void RaiseError(int number, FileFailure file, std::source_location where) {
  throw RunTimeError{number, PlaceOf(where), std::move(file)};
}

void EndProgram() {
  throw NormalEnd{};
}

std::string_view ErrorMessage(int number) {
  for (const auto& [n, message] : kMessages)
    if (n == number) return message;
  return "Unprintable error";
}

std::string ReportLine(const RunTimeError& error) {
  char place[16];
  std::snprintf(place, sizeof place, "%04X:%04X", error.place.segment, error.place.offset);
  std::string line(ErrorMessage(error.number));
  line += " in module ";
  line += kModuleName;
  line += " at address ";
  line += place;
  return line;
}

}  // namespace base
