// The space for texts: running counts of the bytes held and one comparison
// against the bound before any text grows.
#include "document/text_space.h"

#include <unistd.h>

#include <cstdint>
#include <string>

#include "base/error.h"

namespace document {

namespace {

[[noreturn]] void RaiseOutOfSpace(std::string_view fileName, std::source_location where) {
  if (fileName.empty()) base::RaiseError(base::kOutOfStringSpace, where);
  base::RaiseError(base::kOutOfStringSpace, base::FileFailure{std::string(fileName), {}}, where);
}

// Written so that nothing can overflow, whatever size is asked for.
bool Fits(size_t held, size_t limit, size_t size) {
  return held <= limit && size <= limit - held;
}

}  // namespace

size_t MemorySize() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return kTextSpace;
  if (size_t(pages) > SIZE_MAX / size_t(pageSize)) return SIZE_MAX;
  return size_t(pages) * size_t(pageSize);
}

void TextSpace::Check(size_t size, std::string_view fileName, std::source_location where) const {
  if (!Fits(held_, limit_, size)) RaiseOutOfSpace(fileName, where);
}

void TextSpace::Hold(size_t bytes, std::string_view fileName, std::source_location where) {
  Check(bytes, fileName, where);
  held_ += bytes;
}

void TextSpace::Release(size_t bytes) {
  held_ = bytes > held_ ? 0 : held_ - bytes;
}

void TextSpace::HoldTitle(size_t bytes, std::string_view fileName, std::source_location where) {
  if (!Fits(titles_, titleLimit_, bytes)) RaiseOutOfSpace(fileName, where);
  titles_ += bytes;
}

void TextSpace::ReleaseTitles(size_t bytes) {
  titles_ = bytes > titles_ ? 0 : titles_ - bytes;
}

}  // namespace document
