// The program-wide state, created before anything else and kept for the run.
#include "app/state.h"

namespace app {

ProgramState& State() {
  static ProgramState state;
  return state;
}

}  // namespace app
