// The main loop (not yet built: the program ends after the page scan).
#include "app/main_loop.h"

#include "console/error.h"

namespace app {

void MainLoop() { console::EndProgram(); }

}  // namespace app
