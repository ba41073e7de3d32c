// The run-time error report: its line at the console's cursor as ordinary
// terminal output, at the terminal the file a failure concerned below it,
// the files closed, and the key wait before the end.
#include "app/report.h"

#include <cstring>
#include <optional>
#include <string>

#include "console/files.h"
#include "console/terminal.h"

namespace app {

namespace {

// The file and what the system said of it, for example "kelvarn.bsv: No
// such file or directory". Control codes in the name are shown as '?'.
std::string FailureLine(const console::FileFailure& failure) {
  std::string line;
  for (char c : failure.name) {
    const auto code = static_cast<unsigned char>(c);
    line += code < 32 || code == 127 ? '?' : c;
  }
  return line + ": " + std::strerror(failure.err);
}

}  // namespace

int ReportError(const console::RunTimeError& error) {
  // Redirected output keeps the report's exact bytes: the second line and
  // the prompt are for a person at the terminal.
  const bool atTerminal = console::InputIsTerminal() && console::OutputIsTerminal();
  std::string report = "\r\n" + console::ReportLine(error) + "\r\n";
  if (std::optional<console::FileFailure> failure = console::LastFileFailure();
      failure && atTerminal)
    report += FailureLine(*failure) + "\r\n";
  console::WritePlain(report);
  console::CloseAllFiles(/*quietly=*/true);
  if (atTerminal) {
    console::WritePlain("\r\nHit any key to return to system");
    console::AwaitReportKey();
    console::WritePlain("\r\n");
  }
  console::StopConsole();
  return 255;
}

}  // namespace app
