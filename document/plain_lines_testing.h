// For tests of the plain-line search: whether it may look at 32 bytes at a
// time where the processor can (it may unless told otherwise), so that both
// ways are tried on any processor.
#pragma once

namespace document {

void AllowWideSearch(bool allowed);

}  // namespace document
