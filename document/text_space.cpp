// The space for texts: a running count of the bytes held and one comparison
// against the bound before any text grows.
#include "document/text_space.h"

#include <string>

#include "base/error.h"

namespace document {

void TextSpace::Check(size_t size, std::string_view fileName, std::source_location where) const {
  // Written so that nothing can overflow, whatever size is asked for.
  if (held_ <= limit_ && size <= limit_ - held_) return;
  if (fileName.empty()) base::RaiseError(base::kOutOfStringSpace, where);
  base::RaiseError(base::kOutOfStringSpace, base::FileFailure{std::string(fileName), {}}, where);
}

void TextSpace::Hold(size_t bytes, std::string_view fileName, std::source_location where) {
  Check(bytes, fileName, where);
  held_ += bytes;
}

void TextSpace::Release(size_t bytes) {
  held_ = bytes > held_ ? 0 : held_ - bytes;
}

}  // namespace document
