// Start-up: from the command line to the open document, then the page scan
// and the main loop.
#include "app/startup.h"

#include <sys/stat.h>

#include <string>

#include "app/main_loop.h"
#include "app/page_scan.h"
#include "app/state.h"
#include "console/error.h"
#include "console/files.h"

namespace app {

console::Text FileNameFromCommandLine(const std::vector<std::string_view>& arguments) {
  console::Text line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) line += ' ';
    line += arguments[i];
  }
  size_t start = line.find_first_not_of(' ');
  console::Text name = start == console::Text::npos ? console::Text() : line.substr(start);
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

void OpenDocument(const console::Text& name, std::source_location where) {
  console::OpenForReading(1, name, where);
  if (!console::IsRegularFile(1)) console::RaiseError(console::kPathFileAccessError, where);
}

void Run(const std::vector<std::string_view>& arguments) {
  ProgramState& state = State();  // the two tables exist from here on
  console::Text name = FileNameFromCommandLine(arguments);
  if (name.empty()) {
    console::WriteLine("You must specify file name!");
    console::EndProgram();
  }
  // The extraction empties tmp.kvr before it reads the document again, so the
  // document must never be that file.
  if (IsExtractFile(name)) {
    console::WriteLine("Can't use tmp.kvr as the document!");
    console::EndProgram();
  }
  state.fileName = name;
  OpenDocument(state.fileName);
  ScanPages();
  MainLoop();
}

}  // namespace app
