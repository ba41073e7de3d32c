// Whether the vectorised searches of the document layer (the plain-line runs,
// the text scan) look at 32 bytes at a time: where the processor has AVX2,
// unless a test has asked for the 16-byte way (AllowWideSearch).
#pragma once

namespace document {

bool UseWideSearch();

}  // namespace document
