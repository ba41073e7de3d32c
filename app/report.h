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
// When standard output took none of some of it, the report goes to standard
// error as well.
int ReportError(console::Screen& screen, const base::RunTimeError& error);

// The end after the keys that end the reader: the console restored. Returns
// the exit status: 0, or 255 (said on standard error) when standard output
// took none of some of what the session wrote there.
int EndNormally();

}  // namespace app
