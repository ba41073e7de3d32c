// The Unicode rules as the reader takes them from utf8proc: columns,
// cluster breaks, simple case folding and the characters that share a
// folding.
#include "document/unicode.h"

#include <gtest/gtest.h>

namespace document::unicode {
namespace {

TEST(UnicodeTest, ColumnsOfCharacters) {
  const struct {
    char32_t c;
    int columns;
  } cases[] = {
      {U'a', 1},   {U'\t', 0},   {0x7F, 0},   {0xE9, 1},   {0x0301, 0}, {0x200D, 0}, {0x4E2D, 2},
      {0xAC00, 2}, {0x1F600, 2}, {0xFF21, 2}, {0x3000, 2}, {0x20AC, 1}, {0x0E31, 0}, {0x1100, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(Columns(c.c), c.columns) << std::hex << uint32_t(c.c);
}

TEST(UnicodeTest, ClustersBreakWhereNothingJoins) {
  int32_t state = 0;
  EXPECT_FALSE(Breaks(U'e', 0x0301, state));
  state = 0;
  EXPECT_TRUE(Breaks(U'a', U'b', state));
  // A flag is two regional indicators; a third begins the next flag.
  state = 0;
  EXPECT_FALSE(Breaks(0x1F1E9, 0x1F1EA, state));
  EXPECT_TRUE(Breaks(0x1F1EA, 0x1F1EB, state));
}

// Simple case folding in every script; what has no case, or folds only to
// more than one character with no simple form (İ), stays itself.
TEST(UnicodeTest, FoldingAndCapitals) {
  const struct {
    char32_t c;
    char32_t folded;
    bool capital;
  } cases[] = {
      {U'A', U'a', true},
      {U'a', U'a', false},
      {0xD6, 0xF6, true},  // Ö
      {0x3A3, 0x3C3, true},
      {0x3C2, 0x3C3, false},
      {0x414, 0x434, true},  // Σ ς Д
      {0x1E9E, 0xDF, true},
      {0xDF, 0xDF, false},
      {0x130, 0x130, true},  // ẞ ß İ
      {0x212A, U'k', true},
      {0x17F, U's', false},
      {0x1C5, 0x1C6, true},  // K ſ ǅ
      {0x13A0, 0x13A0, true},
      {0xAB70, 0x13A0, false},
      {0x4E2D, 0x4E2D, false},
      {U'1', U'1', false},
      // A capital letter with no small form (ℂ), one of another category that has one (Ⅰ).
      {0x2102, 0x2102, true},
      {0x2160, 0x2170, true},
      {0x2170, 0x2170, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Folded(c.c), c.folded) << std::hex << uint32_t(c.c);
    EXPECT_EQ(IsCapital(c.c), c.capital) << std::hex << uint32_t(c.c);
  }
}

TEST(UnicodeTest, TheCharactersThatShareAFolding) {
  EXPECT_EQ(SameFolded(U'k'),
            U"K"
            U"k"
            U"\u212A");
  EXPECT_EQ(SameFolded(0x212A),
            U"K"
            U"k"
            U"\u212A");
  EXPECT_EQ(SameFolded(0x3C2), U"\u03A3\u03C2\u03C3");
  EXPECT_EQ(SameFolded(U'1'), U"");
  EXPECT_EQ(SameFolded(0x4E2D), U"");
}

}  // namespace
}  // namespace document::unicode
