// The run-time error report: its line at the console's cursor as ordinary
// terminal output, at the terminal the file a failure concerned below it,
// and the key wait before the end. The files were closed as the error
// unwound to main, what the extract file still held written out.
#include "app/report.h"

#include <optional>
#include <string>
#include <string_view>

#include "app/usage.h"
#include "base/error.h"
#include "console/terminal.h"

namespace app {

namespace {

// Errors that the reading of a file's data finds, without a failure of the
// system: what they mean for the file being read.
struct DataFault {
  int number;
  std::string_view what;
};
constexpr DataFault kDataFaults[] = {
    {base::kInputPastEndOfFile, "holds no document title: it is empty or blank"},
    {base::kOutOfStringSpace, "a title or a line in it too long to hold"},
};

// The file the error concerns and what is wrong with it, if any.
std::optional<base::FileFailure> FailureOf(const base::RunTimeError& error) {
  if (!error.file || !error.file->what.empty()) return error.file;
  for (const DataFault& fault : kDataFaults)
    if (fault.number == error.number)
      return base::FileFailure{error.file->name, std::string(fault.what)};
  return std::nullopt;
}

// The file and what is wrong with it, for example "kelvarn.bsv: No such
// file or directory". Control codes in the name are shown as '?'.
std::string FailureLine(const base::FileFailure& failure) {
  std::string line;
  for (char c : failure.name) {
    const auto code = static_cast<unsigned char>(c);
    line += code < 32 || code == 127 ? '?' : c;
  }
  return line + ": " + failure.what;
}

}  // namespace

int ReportError(console::Screen& screen, const base::RunTimeError& error) {
  // Redirected output keeps the report's exact bytes: the second line and
  // the prompt are for a person at the terminal.
  const bool atTerminal = console::InputIsTerminal() && console::OutputIsTerminal();
  std::string report = "\r\n" + base::ReportLine(error) + "\r\n";
  if (std::optional<base::FileFailure> failure = FailureOf(error); failure && atTerminal)
    report += FailureLine(*failure) + "\r\n";
  screen.FlushRedirectedOutput();  // what the screens wrote comes before the report
  console::WritePlain(report);
  if (atTerminal) {
    console::WritePlain("\r\nHit any key to return to system");
    console::AwaitReportKey();
    console::WritePlain("\r\n");
  }
  console::StopConsole();
  if (console::OutputLost()) SayOutputLost(base::ReportLine(error));
  return 255;
}

int EndNormally() {
  console::StopConsole();
  if (!console::OutputLost()) return 0;
  SayOutputLost(base::ErrorMessage(base::kDeviceIOError));
  return 255;
}

}  // namespace app
