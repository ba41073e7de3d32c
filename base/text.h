// The text type every layer passes: the screen writes it, the document's
// lines and titles are read into it.
#pragma once

#include <string>

namespace base {

// A text is a sequence of 8-bit codes with a length; code 0 is an ordinary character.
using Text = std::string;

}  // namespace base
