// The main loop: backdrop and picker, then extraction, viewer and the deletion
// of the extract file, pass after pass until Esc.
#pragma once

#include "console/screen.h"

namespace app {

struct ProgramState;

// Every pass draws on `screen`, the one the terminal shows.
[[noreturn]] void MainLoop(console::Screen& screen, ProgramState& state);

}  // namespace app
