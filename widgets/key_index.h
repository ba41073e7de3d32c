// A screen's key tables indexed by the key's code, so that a key finds its
// row with one look rather than a compare a row.
#pragma once

#include <array>
#include <initializer_list>
#include <span>

#include "console/key.h"

namespace widgets {

// Rows are any type with a `key` member; the first row of a key wins.
template <class Row>
class KeyIndex {
 public:
  KeyIndex(std::initializer_list<std::span<const Row>> tables) {
    for (std::span<const Row> table : tables) {
      for (const Row& row : table) {
        Rows& rows = row.key.IsCharacter() ? byCharacter_ : byScanCode_;
        if (rows[row.key.Code()] == nullptr) rows[row.key.Code()] = &row;
      }
    }
  }

  // The key's row, or nullptr.
  const Row* Find(console::Key key) const {
    if (key.IsCharacter()) return byCharacter_[key.Code()];
    if (key.IsExtended()) return byScanCode_[key.Code()];
    return nullptr;
  }

 private:
  using Rows = std::array<const Row*, 256>;
  Rows byCharacter_{};
  Rows byScanCode_{};
};

}  // namespace widgets
