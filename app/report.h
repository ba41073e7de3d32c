// The end of the program after a run-time error: the report on the terminal
// (or the redirected output), the prompt and its key wait.
#pragma once

#include "base/error.h"
#include "console/screen.h"

namespace app {

// The report after what `screen` still holds for redirected output (every
// file was closed as the error unwound to main), the prompt and its key wait
// when both standard input and output are the terminal, the console
// restored. At the terminal a failure that concerns a file names it on a
// second line, with what is wrong in plain words. Returns the exit status
// (255).
int ReportError(console::Screen& screen, const base::RunTimeError& error);

}  // namespace app
