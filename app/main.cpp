// kvreader: a full-screen terminal reader for paged documents. main starts the
// console, runs the reader, and is the one place where the program's endings
// arrive: a normal end (status 0) or a run-time error (report, status 255).
// --help and --version are answered, and an unknown option or a document
// that is standard output refused, before the console takes the terminal.
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "app/report.h"
#include "app/startup.h"
#include "app/usage.h"
#include "base/error.h"
#include "base/files.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace {

// What main does within its catchers: the answers that need no console,
// then the reader on it.
int RunReader(int argc, char** argv, console::Screen& screen,
              console::RedirectedOutput& redirected) {
  std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (std::optional<std::string_view> text = app::InfoText(arguments)) return app::WriteInfo(*text);
  if (std::optional<std::string_view> option = app::UnknownOption(arguments))
    return app::RefuseUnknownOption(*option);
  // Before a byte is written: the screen would be read back as the pages.
  if (app::OutputIsDocument(arguments)) return app::RefuseOutputDocument(app::TypedName(arguments));
  console::StartConsole(screen, redirected);
  app::Run(screen, arguments);
}

}  // namespace

int main(int argc, char** argv) {
  // Before any other file: tmp.kvr must never become standard output.
  if (!base::OpenClosedStandardFiles()) return 1;
  // The one screen, which the terminal mirrors, or whose texts go to
  // standard output when that is not the terminal.
  console::RedirectedOutput redirected;
  console::Screen screen;
  try {
    try {
      return RunReader(argc, argv, screen, redirected);
    } catch (const std::bad_alloc&) {
      base::RaiseError(base::kOutOfMemory);
    }
  } catch (const base::NormalEnd&) {
    console::StopConsole();
    return 0;
  } catch (const base::RunTimeError& error) {
    return app::ReportError(screen, error);
  }
}
