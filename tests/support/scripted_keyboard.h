// A keyboard for tests on the cell screen: it hands out the keys of a script
// in order. A look (ReadKey) after the script has run out finds no key; a
// wait (AwaitKey) after it ends the program normally (base::NormalEnd),
// which leaves the screen as the last key drew it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "console/keyboard.h"
#include "console/keys.h"

namespace test {

using Keys = std::vector<console::Key>;

inline Keys Repeat(console::Key key, int times) {
  return Keys(static_cast<size_t>(times), key);
}
inline Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// The keys of a text typed character by character.
inline Keys Typed(std::string_view text) {
  Keys keys;
  for (char c : text) keys.push_back(console::Key::Character(c));
  return keys;
}

// The keys of characters typed on a UTF-8 terminal, one by one.
inline Keys TypedCharacters(std::u32string_view text) {
  Keys keys;
  for (char32_t c : text) keys.push_back(console::KeyOfCharacter(c));
  return keys;
}

class ScriptedKeyboard final : public console::Keyboard {
 public:
  ScriptedKeyboard() = default;
  explicit ScriptedKeyboard(Keys keys) : keys_(std::move(keys)) {}

  console::Key ReadKey() override { return next_ < keys_.size() ? keys_[next_++] : console::Key(); }
  console::Key AwaitKey() override {
    if (next_ >= keys_.size()) base::EndProgram();
    return keys_[next_++];
  }
  // The looks at the head of the script that find no key; any number once
  // the script has run out. Counted up to a bound, so that a long script of
  // empty looks is not walked whole each time.
  int64_t QuietLooks() override {
    constexpr size_t kMostCounted = size_t{1} << 16;
    size_t k = next_;
    while (k < keys_.size() && keys_[k].IsNone() && k - next_ < kMostCounted) ++k;
    return k == keys_.size() ? INT64_MAX : static_cast<int64_t>(k - next_);
  }
  void SkipLooks(int64_t n) override {
    if (n > 0) next_ = std::min(keys_.size(), next_ + static_cast<size_t>(n));
  }

  // The keys not yet handed out.
  size_t Left() const { return keys_.size() - next_; }

 private:
  Keys keys_;
  size_t next_ = 0;
};

}  // namespace test
