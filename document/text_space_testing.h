// For tests of the space for texts: a smaller bound, and nothing held.
#pragma once

#include <cstddef>

namespace document {

// A smaller bound (0 restores kTextSpace).
void SetTextSpaceLimit(size_t limit);
// Forgets every text held.
void ResetTextSpace();

}  // namespace document
