// What the environment and the terminal's driver say about the terminal: the
// locale's character set and the columns it gives characters, the traits
// that TERM and COLORTERM name, the size.
#pragma once

#include <optional>

#include "console/render.h"

namespace console::tty {

// Whether the locale (LC_ALL, LC_CTYPE, LANG) uses UTF-8.
bool LocaleIsUtf8();
// On a UTF-8 terminal, the characters beyond code page 437 are measured with
// wcwidth and wctomb in the locale the environment names.
TerminalTraits TraitsFromEnvironment(bool utf8);

struct WindowSize {
  int rows = 0;
  int columns = 0;
};
// The size the terminal's driver holds for standard output; empty when it
// does not say.
std::optional<WindowSize> ReadWindowSize();

}  // namespace console::tty
