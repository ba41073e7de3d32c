// Code page 437 glyphs on a terminal: the Unicode character each of the 256
// codes shows, its UTF-8 bytes, a plain ASCII stand-in for terminals whose
// character set is not UTF-8, and the way back from a typed character to a code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace console {

// The Unicode character shown for each code: 0, 32 and 255 are blank, 1-31 and
// 127 the small pictures, 128-254 the letters, symbols, lines and blocks.
extern const std::array<char32_t, 256> kGlyphs;

// The glyph of a code as UTF-8 (one to three bytes).
std::string_view GlyphUtf8(uint8_t code);

// A printable ASCII character that reads like the glyph: boxes become + - |,
// arrows ^ v < >, accented letters their plain letter.
char GlyphAscii(uint8_t code);

// The code whose glyph is the given character, for characters from U+0080 on
// (codes 128-255 only: a typed arrow or smiley must not turn into a control
// code). Empty when code page 437 has no such character.
std::optional<uint8_t> CodeOfCharacter(char32_t character);

}  // namespace console
