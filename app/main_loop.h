// The main loop: backdrop and picker, then extraction, viewer and the deletion
// of the extract file, pass after pass until Esc.
#pragma once

namespace app {

struct ProgramState;

[[noreturn]] void MainLoop(ProgramState& state);

}  // namespace app
