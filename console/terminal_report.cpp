// The error report on the terminal: its plain output at the console's cursor
// (as ordinary output before full-screen drawing, onto an image of the screen
// after it) and its key wait.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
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

// Writes the report's bytes onto the screen image as a terminal would: a
// line end goes to column 1 of the next row, at the bottom the whole screen
// (row 25 included) scrolls, a long line wraps.
void WriteOntoImage(ScreenState& image, std::string_view bytes) {
  constexpr uint8_t kPlainAttribute = 7;
  auto lineFeed = [&] {
    if (image.row < kRows) {
      ++image.row;
    } else {
      std::copy(image.cells.begin() + kColumns, image.cells.end(), image.cells.begin());
      std::fill(image.cells.end() - kColumns, image.cells.end(), ScreenCell{32, kPlainAttribute});
    }
  };
  for (char ch : bytes) {
    switch (ch) {
      case '\r':
        image.column = 1;
        break;
      case '\n':
        lineFeed();
        break;
      case '\a':
        ++image.bells;
        break;
      case '\b':
        if (image.column > 1) --image.column;
        break;
      default:
        if (image.column > kColumns) {
          image.column = 1;
          lineFeed();
        }
        image.At(image.row, image.column) = {static_cast<uint8_t>(ch), kPlainAttribute};
        ++image.column;
    }
  }
}

}  // namespace

void WritePlain(std::string_view bytes) {
  tty::Console& c = tty::console_;
  if (!c.started || !c.outputIsTerminal || c.stopped) {
    FlushRedirectedOutput();
    tty::WriteRaw(STDOUT_FILENO, bytes.data(), bytes.size());
    return;
  }
  if (c.image || Screen().clears > 0) {
    if (!c.image) c.image = Screen();
    WriteOntoImage(*c.image, bytes);
    Present();
    return;
  }
  std::string out;
  if (!c.plainAsIs) {
    // Before full-screen drawing the report is ordinary output at the cursor.
    Present();
    TerminalPosition at = c.renderer.CursorOnTerminal(tty::CurrentFrame());
    escapes::AppendCursorPosition(at.row, at.column, out);
    out += escapes::kResetPen;
    out += escapes::kAutowrapOn;
    c.plainAsIs = true;
    tty::SetRestoreCursor(std::nullopt);
  }
  out += bytes;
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
  if (c.image) {
    c.image->cursorVisible = true;
  } else if (c.plainAsIs && c.outputIsTerminal) {
    tty::WriteTerminal(escapes::kShowCursor);
  }
  tty::WaitForKey();
  // What is left of the key (the rest of its sequence) is discarded too.
  tcflush(c.keyFd, TCIFLUSH);
  c.decoder.Clear();
}

}  // namespace console
