// What a cell of the screen shows, apart from the screen itself: the glyph
// tables and the document's characters speak of it too.
#pragma once

#include <cstdint>

namespace console {

// A cell's character: 0-255 a code page 437 code; from kBeyondCodePage on a
// character of a UTF-8 text that the code page lacks, kBeyondCodePage plus
// its code point (above every code point, so the two ranges never meet).
using CellCharacter = uint32_t;
inline constexpr CellCharacter kBeyondCodePage = 0x200000;
constexpr bool IsBeyondCodePage(CellCharacter c) {
  return c >= kBeyondCodePage;
}
constexpr char32_t CodePointOf(CellCharacter c) {
  return static_cast<char32_t>(c - kBeyondCodePage);
}

}  // namespace console
