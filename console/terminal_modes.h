// The terminal's modes and their undoing: raw input through termios, and a
// stack of modes switched on by control sequences, each with what switches it
// off. The undo is also kept prebuilt for the signal handlers (SignalState).
#pragma once

#include <string>
#include <string_view>

namespace console::tty {

struct Mode {
  std::string_view on, off;
};

// Saves the termios of `fd` (the terminal) for the restore and switches it to
// raw input: no echo, no line editing, no signal keys (Ctrl-C, Ctrl-Z and
// Ctrl-\ are keys), no flow control, CR as it is. The modes count as on from
// here. False when the terminal's modes could be neither read nor set.
bool StartRawInput(int fd);

// Switches `mode` on: pushed, the undo rebuilt, its bytes appended to `out`.
void PushMode(Mode mode, std::string& out);
// The prebuilt undo made again from the stack (the modes in reverse order).
void RebuildUndo();

// Puts the terminal back into the reader's modes after a stop.
void ReapplyModes();
// Undoes every mode and the raw input, once, with every signal held until
// it is done: the terminal as it was found (the modes stay on the stack for
// ReapplyModes).
void RestoreTerminal();

}  // namespace console::tty
