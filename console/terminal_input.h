// The terminal's input side as the other pieces use it: the cursor position
// report at start-up and the wait for one key.
#pragma once

#include <optional>
#include <string>

#include "console/key.h"
#include "console/render.h"

namespace console::tty {

// Writes `modes` (then empty) and asks the terminal where its cursor is,
// waiting a little for the answer; keys typed meanwhile go to the decoder.
std::optional<TerminalPosition> AskCursorPosition(std::string& modes);

// Waits for the next key from the terminal, presenting frames as signals
// ask; empty at the end of its input.
std::optional<Key> WaitForKey();

}  // namespace console::tty
