// The pages of a paged document as the reader keeps them: every page's title
// and its mark (0 not marked, any other value marked), for as many pages as
// the document has. A page costs its title's bytes, its end and its mark.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace document {

// The most pages a list holds: page numbers are ints, with room to count
// a window's height past the last.
inline constexpr int kMostPages = std::numeric_limits<int>::max() / 2;

// The titles of pages 1 to Count(), their bytes one after another.
class TitleTable {
 public:
  int Count() const { return static_cast<int>(ends_.size()) - 1; }
  // The title of page `page`, 1 to Count().
  std::string_view operator[](int page) const {
    const uint64_t start = ends_[size_t(page) - 1];
    return std::string_view(bytes_.data() + start, ends_[size_t(page)] - start);
  }
  // The bytes of all the titles.
  size_t Bytes() const { return bytes_.size(); }

  // Adds the title of the next page.
  void Add(std::string_view title) {
    bytes_ += title;
    ends_.push_back(bytes_.size());
  }
  void Clear() {
    bytes_.clear();
    ends_.assign(1, 0);
  }
  // Gives back the room the titles grew into beyond their bytes.
  void Settle() {
    bytes_.shrink_to_fit();
    ends_.shrink_to_fit();
  }

 private:
  base::Text bytes_;
  std::vector<uint64_t> ends_{0};  // ends_[p]: where title p ends; title p starts at ends_[p - 1]
};

// The marks of pages 1 to the page count, a byte a page: 0 not marked, -1
// marked. Entry 0 belongs to no page and is never written.
using MarkTable = std::vector<int8_t>;

}  // namespace document
