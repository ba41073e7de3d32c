// Code page 437 glyphs on a terminal: the Unicode character each of the 256
// codes shows, its UTF-8 bytes, a plain ASCII stand-in for terminals whose
// character set is not UTF-8, and the way back from a typed character to a code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/cell.h"

namespace console {

// The Unicode character shown for each code: 0, 32 and 255 are blank, 1-31 and
// 127 the small pictures, 128-254 the letters, symbols, lines and blocks.
extern const std::array<char32_t, 256> kGlyphs;

// The glyph of a code as UTF-8 (one to three bytes).
std::string_view GlyphUtf8(uint8_t code);

// A printable ASCII character that reads like the glyph: boxes become + - |,
// arrows ^ v < >, accented letters their plain letter.
char GlyphAscii(uint8_t code);

// Appends a character's UTF-8 bytes (one to four).
void AppendUtf8(char32_t character, std::string& out);

// The cell that shows a character of a UTF-8 text: the code whose glyph it is
// (the pictures of codes 1-31 and 127 included), or the character itself,
// kBeyondCodePage plus its code point, when the code page lacks it.
CellCharacter CellCharacterOf(char32_t character);

// The glyph shown for a character beyond the code page that the terminal
// cannot show in one column (a wide one, or one its locale lacks): the small
// black square, which reads as the box a font draws for a missing glyph, is
// neither a letter nor a sign of the text, and is in the code page, so that
// every terminal shows it alike (a terminal without UTF-8 as '#').
inline constexpr uint8_t kStandInCode = 254;

// The code whose glyph is the given character, for characters from U+0080 on
// (codes 128-255 only: a typed arrow or smiley must not turn into a control
// code). Empty when code page 437 has no such character.
std::optional<uint8_t> CodeOfCharacter(char32_t character);

// The codes of a single-line box's frame, as the text a frame is written with.
namespace box {
inline constexpr char kTopLeft = static_cast<char>(218);
inline constexpr char kTopRight = static_cast<char>(191);
inline constexpr char kBottomLeft = static_cast<char>(192);
inline constexpr char kBottomRight = static_cast<char>(217);
inline constexpr char kHorizontal = static_cast<char>(196);
inline constexpr char kVertical = static_cast<char>(179);
}  // namespace box

}  // namespace console
