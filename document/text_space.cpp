// The space for texts: a running count of the bytes held and one comparison
// against the bound before any text grows.
#include "document/text_space.h"
#include "document/text_space_testing.h"

#include "base/error.h"

namespace document {

namespace {
size_t limit = kTextSpace;
size_t held = 0;
}  // namespace

void CheckTextSize(size_t size, std::source_location where) {
  // Written so that nothing can overflow, whatever size is asked for.
  if (held > limit || size > limit - held) base::RaiseError(base::kOutOfStringSpace, where);
}

void HoldText(size_t bytes, std::source_location where) {
  CheckTextSize(bytes, where);
  held += bytes;
}

void ReleaseText(size_t bytes) {
  held = bytes > held ? 0 : held - bytes;
}

size_t TextSpaceHeld() {
  return held;
}

size_t TextSpaceRoom() {
  return held > limit ? 0 : limit - held;
}

void SetTextSpaceLimit(size_t newLimit) {
  limit = newLimit == 0 ? kTextSpace : newLimit;
}

void ResetTextSpace() {
  held = 0;
}

}  // namespace document
