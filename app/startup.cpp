// Start-up: from the command line to the open document, then the page scan
// and the main loop.
#include "app/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "app/main_loop.h"
#include "app/page_scan.h"
#include "app/state.h"
#include "base/error.h"
#include "base/files.h"
#include "console/screen.h"

namespace app {

namespace {

// The report's words for a tmp.kvr that is the document.
constexpr std::string_view kAnotherNameOfTheDocument = "another name of the document";

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

base::Text TypedName(const std::vector<std::string_view>& arguments) {
  base::Text line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) line += ' ';
    line += arguments[i];
  }
  size_t start = line.find_first_not_of(' ');
  return start == base::Text::npos ? base::Text() : line.substr(start);
}

base::Text FileNameFromCommandLine(const std::vector<std::string_view>& arguments) {
  base::Text name = TypedName(arguments);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name;
}

std::optional<std::string> NamedFile(const std::vector<std::string_view>& arguments) {
  const base::Text typed = TypedName(arguments);
  if (!typed.empty() && Exists(typed)) return typed;
  const base::Text name = FileNameFromCommandLine(arguments);
  if (name.empty() || base::IsBadFileName(name)) return std::nullopt;
  std::string path = base::ResolveName(name);
  if (!Exists(path)) return std::nullopt;
  return path;
}

bool OutputIsDocument(const std::vector<std::string_view>& arguments) {
  std::optional<std::string> path = NamedFile(arguments);
  struct stat document, output;
  if (!path || ::stat(path->c_str(), &document) != 0 || !S_ISREG(document.st_mode)) return false;
  return ::fstat(STDOUT_FILENO, &output) == 0 && output.st_dev == document.st_dev &&
         output.st_ino == document.st_ino;
}

bool IsExtractFile(std::string_view name) {
  struct stat document, extract;
  std::string resolved = base::ResolveName(name);
  if (::stat(resolved.c_str(), &document) != 0) return false;
  if (::stat(std::string(kExtractFileName).c_str(), &extract) != 0) return false;
  return document.st_dev == extract.st_dev && document.st_ino == extract.st_ino;
}

base::File OpenDocument(const ProgramState& state, std::source_location where) {
  base::File document = base::File::OpenFound(state.documentPath, state.typedName, where);
  if (!document.IsRegular())
    base::RaiseFileFault(base::kPathFileAccessError, state.typedName,
                         base::FileFault::kNotRegularFile, where);
  return document;
}

void RefuseExtractAsDocument(const base::File& extract, const base::File& document,
                             std::source_location where) {
  if (extract.SameFile(document))
    base::RaiseFileFault(base::kPathFileAccessError, kExtractFileName, kAnotherNameOfTheDocument,
                         where);
}

void Run(console::Screen& screen, const std::vector<std::string_view>& arguments) {
  ProgramState state;  // the two tables exist from here on
  const base::Text typed = TypedName(arguments);
  base::Text name = FileNameFromCommandLine(arguments);
  if (name.empty()) {
    screen.WriteLine("You must specify file name!");
    base::EndProgram();
  }
  // The name as typed first, then the capitalised one; the extraction opens
  // the file found here again, never another one the name also matches.
  std::string path = base::ResolveTypedName(typed, name);
  // The extraction empties tmp.kvr before it reads the document again, so the
  // document must never be that file.
  if (IsExtractFile(path)) {
    screen.WriteLine("Can't use tmp.kvr as the document!");
    base::EndProgram();
  }
  state.fileName = name;
  state.typedName = typed;
  state.documentPath = std::move(path);
  ScanPages(screen, state, OpenDocument(state));
  MainLoop(screen, state);
}

}  // namespace app
