// The run-time error report: its line at the console's cursor as ordinary
// terminal output, the files closed, and the key wait before the end.
#include "app/report.h"

#include "console/files.h"
#include "console/terminal.h"

namespace app {

int ReportError(const console::RunTimeError& error) {
  console::WritePlain("\r\n" + console::ReportLine(error) + "\r\n");
  console::CloseAllFiles(/*quietly=*/true);
  if (console::InputIsTerminal() && console::OutputIsTerminal()) {
    console::WritePlain("\r\nHit any key to return to system");
    console::AwaitReportKey();
    console::WritePlain("\r\n");
  }
  console::StopConsole();
  return 255;
}

}  // namespace app
