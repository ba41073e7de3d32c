// The console on the terminal: taking it over and giving it back (StartConsole,
// StopConsole) and bringing it up to date (Present, Heartbeat). However the
// program ends, normally, by an error, a signal, a crash or exit() without
// StopConsole, the terminal gets the same restore. The layer's other concerns
// each have a file: terminal_signals (the handlers and the restore they
// write), terminal_modes, terminal_input, terminal_probe, terminal_report.
#include "console/terminal.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/error.h"
#include "console/escapes.h"
#include "console/terminal_input.h"
#include "console/terminal_internal.h"
#include "console/terminal_probe.h"

namespace console {

namespace tty {

Console console_;

namespace {

// The renderer told the terminal's size, when the terminal says it.
void UpdateTerminalSize() {
  if (auto size = ReadWindowSize()) console_.renderer.SetSize(size->rows, size->columns);
}

}  // namespace

void WriteTerminal(std::string_view bytes) {
  SignalState& s = signalState;
  if (bytes.empty()) return;
  s.writing = true;
  // A frame the terminal did not take whole leaves it showing what no one
  // knows: the next frame is drawn whole.
  if (!WriteRaw(STDOUT_FILENO, bytes.data(), bytes.size())) console_.renderer.Invalidate();
  s.writing = false;
  if (int sig = s.pendingEnd.load()) EndBySignal(sig);
}

void HandleSignals() {
  SignalState& s = signalState;
  if (!s.signalled.exchange(false)) return;
  DrainWakePipe();
  if (s.pendingStop.exchange(false)) StopBySignal();
  if (s.continued.exchange(false)) {
    ReapplyModes();
    UpdateTerminalSize();
    console_.renderer.Invalidate();
  }
  if (s.resized.exchange(false)) {
    UpdateTerminalSize();
    console_.renderer.Invalidate();
  }
}

Frame CurrentFrame() {
  const ScreenState& s = console_.screen->State();
  Frame f{s.cells};
  f.clusters = &console_.screen->Clusters();
  f.row = s.row;
  f.column = s.column;
  f.cursorVisible = s.cursorVisible;
  f.bells = s.bells;
  f.scrolls = s.scrolls;
  f.fullScreen = s.clears > 0;
  return f;
}

void AppendRestoreMoves(std::string& moves) {
  const Console& c = console_;
  moves += escapes::kResetPen;
  switch (c.report) {
    case Report::kOverPicture:
      // Below the report, and the picture under it cleared as at its end.
      moves += escapes::kLineEnd;
      moves += escapes::kClearBelow;
      break;
    case Report::kInline:
    case Report::kFromTop:
      moves += escapes::kLineEnd;
      break;
    case Report::kNone:
      if (c.renderer.ShowingNotice()) {
        moves += escapes::kClearAll;
      } else if (c.renderer.FullScreen()) {
        // A line end on the screen's last row: below it, or the terminal
        // scrolls up by one when that row is its last. The scroll region a
        // line move left goes first.
        moves += escapes::kResetMargins;
        escapes::AppendCursorPosition(kRows, 1, moves);
        moves += escapes::kLineEnd;
        moves += escapes::kClearToEndOfRow;
      } else {
        TerminalPosition at = c.renderer.CursorOnTerminal(CurrentFrame());
        escapes::AppendCursorPosition(at.row, at.column, moves);
        if (at.column > 1) moves += escapes::kLineEnd;
        moves += escapes::kClearToEndOfRow;
      }
      break;
  }
}

void FlushRedirectedOutput() {
  if (console_.screen != nullptr) console_.screen->FlushRedirectedOutput();
}

void UpdateRestoreMoves() {
  if (!console_.outputIsTerminal) return;  // a file or a pipe gets no terminal codes
  std::string moves;
  AppendRestoreMoves(moves);
  SetRestoreMoves(moves);
}

}  // namespace tty

namespace {

// The terminal as the reader's screen: its traits and size, the modes the
// reader draws in, where its cursor stands.
void StartOutput(Screen& screen, bool utf8) {
  tty::Console& c = tty::console_;
  c.renderer = Renderer(tty::TraitsFromEnvironment(utf8));
  c.frame.reserve(tty::kFrameCapacity);
  const tty::WindowSize size = tty::ReadWindowSize().value_or(tty::WindowSize{kRows, kColumns});
  c.renderer.SetSize(size.rows, size.columns);

  std::string modes;
  tty::PushMode({escapes::kAutowrapOff, escapes::kAutowrapOn}, modes);
  tty::PushMode({escapes::kHideCursor, escapes::kShowCursor}, modes);
  std::optional<TerminalPosition> at;
  if (c.inputIsTerminal) at = tty::AskCursorPosition(modes);
  tty::WriteTerminal(modes);
  // Without an answer the cursor is taken to be in column 1 of the last row.
  TerminalPosition cursor = at.value_or(TerminalPosition{size.rows, 1});
  InlineStart start = InlineStartAt(cursor.row, cursor.column);
  screen.PlaceCursor(start.row, start.column);
  c.renderer.SetInline(start, screen.State().scrolls, screen.State().bells);
  tty::UpdateRestoreMoves();
  c.nextFrame = tty::Now();
}

// The last frame, then the cursor at the console's cursor; while the notice
// shows, the last word in its place. When the keys ran out, the reader's
// screen stays and the shell goes on below it.
void AppendLastFrame(std::string& out) {
  tty::Console& c = tty::console_;
  tty::HandleSignals();
  Frame f = tty::CurrentFrame();
  c.renderer.Render(f, out);
  c.renderer.ReleaseScrollRegion(out);
  if (c.keysRanOut) {
    tty::AppendRestoreMoves(out);
  } else if (c.renderer.ShowingNotice()) {
    c.renderer.RenderLastWord(f, out);
  } else {
    TerminalPosition at = c.renderer.CursorOnTerminal(f);
    escapes::AppendCursorPosition(at.row, at.column, out);
  }
}

}  // namespace

void StartConsole(Screen& screen, RedirectedOutput& redirected) {
  tty::Console& c = tty::console_;
  if (c.started && !c.stopped) return;
  c.inputIsTerminal = isatty(STDIN_FILENO) == 1;
  c.outputIsTerminal = isatty(STDOUT_FILENO) == 1;
  screen = Screen(c.outputIsTerminal ? nullptr : &redirected);
  c.screen = &screen;
  // For the whole run: a write past the file-size limit fails with EFBIG
  // ("Disk full") instead of ending the reader.
  std::signal(SIGXFSZ, SIG_IGN);
  c.started = true;
  c.stopped = false;
  c.keysRanOut = false;
  if (!c.inputIsTerminal && !c.outputIsTerminal) return;

  tty::InstallSignalHandlers();
  // The backstop for an exit() that skips StopConsole.
  static bool backstop = std::atexit(tty::RestoreTerminal) == 0;
  (void)backstop;

  const bool raw = tty::StartRawInput(c.inputIsTerminal ? STDIN_FILENO : STDOUT_FILENO);
  if (c.inputIsTerminal) c.keyFd = STDIN_FILENO;

  const bool utf8 = tty::LocaleIsUtf8();
  c.decoder = KeyDecoder(utf8);
  if (c.outputIsTerminal) StartOutput(screen, utf8);
  // A terminal whose keys would come a line at a time, echoed, is no
  // keyboard: the reader ends, and its report waits for no key.
  if (!raw && c.inputIsTerminal) {
    c.inputIsTerminal = false;
    base::RaiseError(base::kDeviceIOError);
  }
}

void StopConsole() {
  tty::Console& c = tty::console_;
  tty::FlushRedirectedOutput();
  if (!c.started || c.stopped) return;
  c.stopped = true;
  if (c.outputIsTerminal && tty::signalState.modesActive.load()) {
    // Into the frame's buffer, which has room for a whole screen: the end
    // may come because memory ran out, and the restore must need none.
    std::string& out = c.frame;
    out.clear();
    if (c.report == tty::Report::kNone) {
      AppendLastFrame(out);
    } else if (c.report == tty::Report::kOverPicture) {
      // The shell goes on on clean rows.
      out += escapes::kResetPen;
      out += escapes::kClearBelow;
    }
    tty::WriteTerminal(out);
  }
  tty::RestoreTerminal();
  c.modes.clear();
  tty::RebuildUndo();
  tty::RemoveSignalHandlers();
}

bool OutputLost() {
  const tty::Console& c = tty::console_;
  return c.plainOutputLost || (c.screen != nullptr && c.screen->RedirectedOutputLost());
}

bool InputIsTerminal() {
  return tty::console_.inputIsTerminal;
}
bool OutputIsTerminal() {
  return tty::console_.outputIsTerminal;
}

void Present() {
  tty::Console& c = tty::console_;
  if (!c.started || c.stopped) return;
  tty::HandleSignals();
  c.nextFrame = tty::Now() + tty::kFramePeriod;
  c.lookNow = true;
  if (!c.outputIsTerminal) {
    tty::FlushRedirectedOutput();
    return;
  }
  if (c.report != tty::Report::kNone) {
    tty::RepaintReport();  // the terminal keeps what the report wrote, unless it lost it
    return;
  }
  Frame f = tty::CurrentFrame();
  c.frame.clear();
  c.renderer.Render(f, c.frame);
  if (c.frame.empty()) return;
  tty::WriteTerminal(c.frame);
  tty::UpdateRestoreMoves();
}

void Heartbeat() {
  tty::Beat();
}

}  // namespace console
