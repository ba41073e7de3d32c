// The glyph tables checked against the system's own code page 437 conversion
// and against each other.
#include "console/glyphs.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace console {
namespace {

// The system's conversion of one code page 437 byte to a Unicode character.
char32_t SystemConversion(uint8_t code) {
  iconv_t cd = iconv_open("UTF-32LE", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) ADD_FAILURE() << "iconv has no CP437";
  char in = static_cast<char>(code);
  unsigned char out[4] = {};
  char* inp = &in;
  char* outp = reinterpret_cast<char*>(out);
  size_t inLeft = 1, outLeft = sizeof out;
  size_t result = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  iconv_close(cd);
  EXPECT_NE(result, static_cast<size_t>(-1)) << "code " << int{code};
  return out[0] | (out[1] << 8) | (out[2] << 16) | (char32_t{out[3]} << 24);
}

// Decodes a UTF-8 text holding exactly one character.
char32_t DecodeOne(std::string_view s) {
  auto b = [&](size_t i) { return static_cast<char32_t>(static_cast<uint8_t>(s[i])); };
  switch (s.size()) {
    case 1:
      return b(0);
    case 2:
      return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
      return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
      return 0xFFFFFFFF;
  }
}

TEST(GlyphsTest, UpperHalfMatchesTheSystemConversion) {
  for (int code = 128; code < 256; ++code) {
    EXPECT_EQ(kGlyphs[code], SystemConversion(static_cast<uint8_t>(code))) << "code " << code;
  }
}

TEST(GlyphsTest, BlanksAsciiAndPictures) {
  EXPECT_EQ(kGlyphs[0], U' ');
  EXPECT_EQ(kGlyphs[32], U' ');
  EXPECT_EQ(kGlyphs[255], U'\u00A0');
  for (int code = 33; code < 127; ++code) EXPECT_EQ(kGlyphs[code], char32_t(code));
  // The pictures the reader's own screens use, and a few more.
  EXPECT_EQ(kGlyphs[16], U'\u25BA');
  EXPECT_EQ(kGlyphs[24], U'\u2191');
  EXPECT_EQ(kGlyphs[25], U'\u2193');
  EXPECT_EQ(kGlyphs[26], U'\u2192');
  EXPECT_EQ(kGlyphs[1], U'\u263A');
  EXPECT_EQ(kGlyphs[127], U'\u2302');
  // No code of 1-31 or 127 may show as a control character or plain ASCII.
  for (int code : {1, 7, 8, 9, 10, 13, 27, 31, 127}) EXPECT_GE(kGlyphs[code], 0xA0u) << code;
}

TEST(GlyphsTest, Utf8FormDecodesToTheTable) {
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(DecodeOne(GlyphUtf8(static_cast<uint8_t>(code))), kGlyphs[code]) << "code " << code;
  }
}

TEST(GlyphsTest, AsciiStandInsArePrintableAndReadLikeTheGlyph) {
  for (int code = 0; code < 256; ++code) {
    char c = GlyphAscii(static_cast<uint8_t>(code));
    EXPECT_TRUE(c >= 32 && c < 127) << "code " << code;
    if (code >= 32 && code < 127) {
      EXPECT_EQ(c, code);
    }
  }
  struct Case {
    uint8_t code;
    char standIn;
  };
  for (Case k : {Case{218, '+'},
                 {196, '-'},
                 {191, '+'},
                 {179, '|'},
                 {192, '+'},
                 {217, '+'},
                 {24, '^'},
                 {25, 'v'},
                 {16, '>'},
                 {0, ' '},
                 {255, ' '},
                 {130, 'e'},
                 {219, '#'}})
    EXPECT_EQ(GlyphAscii(k.code), k.standIn) << "code " << int{k.code};
}

TEST(GlyphsTest, TypedCharactersFindTheirCode) {
  for (int code = 128; code < 256; ++code) {
    EXPECT_EQ(CodeOfCharacter(kGlyphs[code]), std::optional<uint8_t>(code)) << "code " << code;
  }
  EXPECT_EQ(CodeOfCharacter(U'\u03B2'), std::optional<uint8_t>(225));  // beta typed for sharp s
  // Pictures of 1-31 do not come back as control codes; unknown characters give nothing.
  EXPECT_EQ(CodeOfCharacter(U'\u2190'), std::nullopt);
  EXPECT_EQ(CodeOfCharacter(U'\u263A'), std::nullopt);
  EXPECT_EQ(CodeOfCharacter(U'\u20AC'), std::nullopt);  // euro sign
  EXPECT_EQ(CodeOfCharacter(U'a'), std::nullopt);
}

// A UTF-8 text's character shows as the code whose glyph it is, pictures
// and arrows included; every other one is kept beyond the code page.
TEST(GlyphsTest, CharactersOfAUtf8TextFindTheirCell) {
  for (int code = 1; code < 256; ++code)
    EXPECT_EQ(CellCharacterOf(kGlyphs[code]), CellCharacter(code)) << "code " << code;
  const struct {
    char32_t character;
    CellCharacter cell;
  } cases[] = {
      {U' ', 32},
      {U'\0', 0},
      {U'\t', 9},  // a control code stays itself, as in an 8-bit text
      {U'\x7F', 127},
      {U'\u00E9', 130},                       // é
      {U'\u00BD', 171},                       // ½
      {U'\u2191', 24},                        // up arrow
      {U'\u00A0', 255},                       // no-break space
      {U'\u03B2', kBeyondCodePage + 0x03B2},  // beta: not the sharp s it is typed for
      {U'\u20AC', kBeyondCodePage + 0x20AC},  // euro sign
      {U'\u4E2D', kBeyondCodePage + 0x4E2D},  // a CJK character
      {U'\U0001F600', kBeyondCodePage + 0x1F600},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CellCharacterOf(c.character), c.cell) << "U+" << std::hex << uint32_t(c.character);
}

TEST(GlyphsTest, Utf8OfCharacters) {
  const struct {
    char32_t character;
    std::string_view bytes;
  } cases[] = {{U'a', "a"},
               {U'\u00E9', "\xC3\xA9"},
               {U'\u20AC', "\xE2\x82\xAC"},
               {U'\U0001F600', "\xF0\x9F\x98\x80"}};
  for (const auto& c : cases) {
    std::string out = "x";
    AppendUtf8(c.character, out);
    EXPECT_EQ(out, "x" + std::string(c.bytes));
  }
}

}  // namespace
}  // namespace console
