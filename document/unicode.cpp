// The Unicode rules, each a call of utf8proc; the folded forms and the
// characters that share them are worked out for every code point once.
#include "document/unicode.h"

#include <utf8proc.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace document::unicode {

namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;
// İ: its small form is i, but it folds to i only by the Turkic rule (and
// fully to i and a combining dot); by simple folding it stays itself.
constexpr char32_t kCapitalIWithDot = 0x130;

// Not inlined: its room for the folding lives in memory, which the
// sanitizers give a frame of its own on every call, ASCII's too.
[[gnu::noinline]] char32_t FoldedByTheLibrary(char32_t c) {
  utf8proc_int32_t folded[4];
  const utf8proc_ssize_t n =
      utf8proc_decompose_char(utf8proc_int32_t(c), folded, 4, UTF8PROC_CASEFOLD, nullptr);
  if (n == 1) return char32_t(folded[0]);
  // Folded fully to more than one character (ß to ss): the simple folding is
  // the small form where there is one, as for ẞ (to ß) and ᾈ (to ᾀ).
  if (n > 1 && c != kCapitalIWithDot) return char32_t(utf8proc_tolower(utf8proc_int32_t(c)));
  return c;
}

// The characters of each folded form that more than one character has.
struct Foldings {
  std::unordered_map<char32_t, std::u32string> same;
  Foldings() {
    for (char32_t c = 0; c <= kLastCodePoint; ++c) {
      if (c == 0xD800) c = 0xE000;  // no surrogate is a character
      const char32_t folded = FoldedByTheLibrary(c);
      if (folded == c) continue;
      std::u32string& all = same[folded];
      if (all.empty()) all.push_back(folded);
      all.push_back(c);
    }
    for (auto& [folded, all] : same) std::sort(all.begin(), all.end());
  }
};

const Foldings& TheFoldings() {
  static const Foldings foldings;
  return foldings;
}

}  // namespace

int Columns(char32_t c) {
  if (c < 0x80) return c >= 0x20 && c != 0x7F ? 1 : 0;
  return utf8proc_charwidth(utf8proc_int32_t(c));
}

bool Breaks(char32_t before, char32_t after, int32_t& state) {
  return utf8proc_grapheme_break_stateful(utf8proc_int32_t(before), utf8proc_int32_t(after),
                                          &state);
}

char32_t Folded(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  return FoldedByTheLibrary(c);
}

bool IsCapital(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  const utf8proc_category_t category = utf8proc_category(utf8proc_int32_t(c));
  return category == UTF8PROC_CATEGORY_LU || category == UTF8PROC_CATEGORY_LT ||
         char32_t(utf8proc_tolower(utf8proc_int32_t(c))) != c;
}

std::u32string_view SameFolded(char32_t c) {
  const Foldings& foldings = TheFoldings();
  const auto it = foldings.same.find(Folded(c));
  if (it == foldings.same.end()) return {};
  return it->second;
}

}  // namespace document::unicode
