// For tests of the vectorised searches (the plain-line runs, the text scan):
// whether they may look at 32 bytes at a time where the processor can (they
// may unless told otherwise), so that both ways are tried on any processor.
#pragma once

namespace document {

void AllowWideSearch(bool allowed);

}  // namespace document
