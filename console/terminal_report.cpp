// The error report on the terminal: its plain output at the console's cursor
// as ordinary terminal output (over the reader's full screen on rows cleared
// first; from the top left in place of the notice of the size needed), the
// same again after a resize or a continue, and its key wait.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "console/escapes.h"
#include "console/terminal.h"
#include "console/terminal_input.h"
#include "console/terminal_internal.h"

namespace console {

namespace {

// The pause before the error report's key wait takes keys.
constexpr Millis kReportPause = 300;

// The report over the reader's full screen: every row it writes on is
// cleared to its end first, in the terminal's own colours, and a line too
// long for the terminal is broken where the terminal would wrap it, so that
// the row it continues on is cleared as well.
void AppendOverPicture(std::string_view bytes, std::string& out) {
  tty::Console& c = tty::console_;
  const int width = c.renderer.Columns();
  for (char ch : bytes) {
    if (ch == '\r' || ch == '\n') {
      out += ch;
      if (ch == '\n') out += escapes::kClearToEndOfRow;
      c.reportColumn = 1;
      continue;
    }
    // A character's first byte takes a column; UTF-8's continuation bytes do not.
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) {
      if (c.reportColumn > width) {
        out += escapes::kLineEnd;
        out += escapes::kClearToEndOfRow;
        c.reportColumn = 1;
      }
      ++c.reportColumn;
    }
    out += ch;
  }
}

void AppendReport(std::string_view bytes, std::string& out) {
  if (tty::console_.report == tty::Report::kOverPicture) {
    AppendOverPicture(bytes, out);
  } else {
    out += bytes;
  }
}

// The report's start: the last frame (all of it after a resize or a
// continue), then the terminal's own pen and autowrap, at the console's
// cursor, or from the top left in place of the notice of the size needed.
void BeginReport(std::string& out) {
  tty::Console& c = tty::console_;
  c.renderer.Render(tty::CurrentFrame(), out);
  c.renderer.ReleaseScrollRegion(out);
  out += escapes::kResetPen;
  if (c.renderer.ShowingNotice()) {
    out += escapes::kClearAll;
    c.report = tty::Report::kFromTop;
  } else {
    TerminalPosition at = c.renderer.CursorOnTerminal(tty::CurrentFrame());
    escapes::AppendCursorPosition(at.row, at.column, out);
    c.reportColumn = at.column;
    c.report = c.renderer.FullScreen() ? tty::Report::kOverPicture : tty::Report::kInline;
  }
  out += escapes::kAutowrapOn;
}

}  // namespace

namespace tty {

void RepaintReport() {
  Console& c = console_;
  // Ordinary output before full-screen drawing stays as the terminal keeps it.
  if (c.report == Report::kInline || !c.renderer.RepaintDue()) return;
  std::string out;
  BeginReport(out);
  AppendReport(c.reportBytes, out);
  out += c.reportKeyWait ? escapes::kShowCursor : escapes::kHideCursor;
  WriteTerminal(out);
  UpdateRestoreMoves();
}

}  // namespace tty

void WritePlain(std::string_view bytes) {
  tty::Console& c = tty::console_;
  if (!c.started || !c.outputIsTerminal || c.stopped) {
    if (!tty::WriteRaw(STDOUT_FILENO, bytes.data(), bytes.size())) c.plainOutputLost = true;
    return;
  }
  std::string out;
  if (c.report == tty::Report::kNone) {
    tty::HandleSignals();
    BeginReport(out);
    tty::UpdateRestoreMoves();
  }
  AppendReport(bytes, out);
  c.reportBytes += bytes;
  tty::WriteTerminal(out);
}

void AwaitReportKey() {
  tty::Console& c = tty::console_;
  if (!c.started || !c.inputIsTerminal) return;
  Present();
  // A short pause, then every key typed so far is discarded.
  const int wakeRead = tty::signalState.wakeRead;
  for (Millis end = tty::Now() + kReportPause; tty::Now() < end;) {
    tty::HandleSignals();
    Present();
    pollfd p{wakeRead, POLLIN, 0};
    poll(&p, wakeRead >= 0 ? 1 : 0, static_cast<int>(std::max<Millis>(0, end - tty::Now())));
  }
  tcflush(c.keyFd, TCIFLUSH);
  c.decoder.Clear();
  // The key is awaited with the cursor shown, and not shown itself (no echo).
  if (c.report != tty::Report::kNone) {
    c.reportKeyWait = true;
    tty::WriteTerminal(escapes::kShowCursor);
  }
  tty::WaitForKey();
  // What is left of the key (the rest of its sequence) is discarded too.
  tcflush(c.keyFd, TCIFLUSH);
  c.decoder.Clear();
}

}  // namespace console
