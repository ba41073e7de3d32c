// A test-only program built on the console: it takes the terminal as the
// reader does, shows "ready" on a full screen, waits for one key, and then
// does what its one argument asks, so that the end-to-end tests can bring
// about what the reader itself never does on purpose:
//   overflow  recurses without end until the stack overflows;
//   restore   gives the terminal back through the restore alone (no last
//             frame first), so that the test can hold that restore's write
//             up and send a signal meanwhile.
// Anything else ends normally.
#include <string_view>

#include "console/screen.h"
#include "console/terminal.h"
#include "console/terminal_modes.h"  // the restore on its own: a test seam

namespace {

volatile bool keepGoing = true;

// Each call keeps a frame of its own that the compiler cannot drop or reuse.
int Recurse(int depth) {
  volatile char frame[512];
  frame[depth % sizeof frame] = static_cast<char>(depth);
  int below = keepGoing ? Recurse(depth + 1) : 0;
  return below + frame[0];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view act = argc > 1 ? argv[1] : "";
  console::RedirectedOutput redirected;
  console::Screen screen;
  console::StartConsole(screen, redirected);
  screen.ClearScreen();
  screen.WriteText("ready");
  console::Present();
  console::AwaitKey();
  if (act == "overflow") return Recurse(0);
  if (act == "restore") {
    console::tty::RestoreTerminal();
    return 0;
  }
  console::StopConsole();
  return 0;
}
