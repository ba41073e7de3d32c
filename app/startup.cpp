// Start-up: from the command line to the open document, then the page scan
// and the main loop.
#include "app/startup.h"

#include <sys/stat.h>

#include <string>
#include <utility>

#include "app/main_loop.h"
#include "app/page_scan.h"
#include "app/state.h"
#include "console/error.h"
#include "console/files.h"

namespace app {

console::Text TypedName(const std::vector<std::string_view>& arguments) {
  console::Text line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) line += ' ';
    line += arguments[i];
  }
  size_t start = line.find_first_not_of(' ');
  return start == console::Text::npos ? console::Text() : line.substr(start);
}

console::Text FileNameFromCommandLine(const std::vector<std::string_view>& arguments) {
  console::Text name = TypedName(arguments);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name;
}

bool IsExtractFile(std::string_view name) {
  struct stat document, extract;
  std::string resolved = console::ResolveName(name);
  if (::stat(resolved.c_str(), &document) != 0) return false;
  if (::stat(std::string(kExtractFileName).c_str(), &extract) != 0) return false;
  return document.st_dev == extract.st_dev && document.st_ino == extract.st_ino;
}

void OpenDocument(const std::string& path, std::source_location where) {
  console::OpenFoundForReading(1, path, where);
  if (!console::IsRegularFile(1)) console::RaiseError(console::kPathFileAccessError, where);
}

void Run(const std::vector<std::string_view>& arguments) {
  ProgramState& state = State();  // the two tables exist from here on
  const console::Text typed = TypedName(arguments);
  console::Text name = FileNameFromCommandLine(arguments);
  if (name.empty()) {
    console::WriteLine("You must specify file name!");
    console::EndProgram();
  }
  // The name as typed first, then the capitalised one; the extraction opens
  // the file found here again, never another one the name also matches.
  std::string path = console::ResolveTypedName(typed, name);
  // The extraction empties tmp.kvr before it reads the document again, so the
  // document must never be that file.
  if (IsExtractFile(path)) {
    console::WriteLine("Can't use tmp.kvr as the document!");
    console::EndProgram();
  }
  state.fileName = name;
  state.documentPath = std::move(path);
  OpenDocument(state.documentPath);
  ScanPages();
  MainLoop();
}

}  // namespace app
