// The terminal's modes switched on and undone: the mode stack, raw termios,
// the undo rebuilt for the signal handlers, and the restore of a normal end.
#include "console/terminal_modes.h"

#include <termios.h>
#include <unistd.h>

#include "console/escapes.h"
#include "console/terminal_internal.h"
#include "console/terminal_signals.h"

namespace console::tty {

namespace {

bool ApplyRawMode() {
  return !console_.termiosRaw || SetTerminalModes(signalState.termiosFd, console_.raw);
}

bool ReadTerminalModes(int fd, termios& modes) {
  for (int failures = 0; tcgetattr(fd, &modes) != 0;)
    if (++failures == kTerminalTries) return false;
  return true;
}

}  // namespace

bool StartRawInput(int fd) {
  Console& c = console_;
  SignalState& s = signalState;
  s.termiosFd = fd;
  s.modesActive = true;
  if (!ReadTerminalModes(s.termiosFd, s.savedTermios)) return false;
  c.raw = s.savedTermios;
  c.raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
  c.raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  c.raw.c_cc[VMIN] = 1;
  c.raw.c_cc[VTIME] = 0;
  s.termiosSaved = true;
  c.termiosRaw = true;
  return ApplyRawMode();
}

void PushMode(Mode mode, std::string& out) {
  console_.modes.push_back(mode);
  RebuildUndo();
  out += mode.on;
}

void RebuildUndo() {
  std::string undo;
  for (auto it = console_.modes.rbegin(); it != console_.modes.rend(); ++it) undo += it->off;
  SetRestoreUndo(undo);
}

void ReapplyModes() {
  signalState.modesActive = true;
  ApplyRawMode();
  if (!console_.outputIsTerminal) return;
  std::string out;
  if (console_.report == Report::kNone)
    for (const Mode& m : console_.modes) out += m.on;
  WriteTerminal(out);
}

void RestoreTerminal() {
  SignalState& s = signalState;
  // An ending signal that came between marking the modes undone and undoing
  // them would find nothing left to restore and end the reader with its
  // terminal raw: every signal waits until the restore is done.
  SignalsHeld held;
  if (!s.modesActive.exchange(false)) return;
  // From the prebuilt undo, so that the restore needs no memory; each step
  // is tried whatever became of the one before.
  if (console_.outputIsTerminal) {
    WriteRaw(STDOUT_FILENO, escapes::kResetPen.data(), escapes::kResetPen.size());
    WriteRaw(STDOUT_FILENO, s.undoBytes, static_cast<size_t>(s.undoLength.load()));
  }
  if (s.termiosSaved.load()) SetTerminalModes(s.termiosFd, s.savedTermios);
}

}  // namespace console::tty
