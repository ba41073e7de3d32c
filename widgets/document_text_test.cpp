// A document's text on the cell screen: a cell a character, no code acting.
#include "widgets/document_text.h"

#include <gtest/gtest.h>

#include "console/screen.h"

namespace widgets {
namespace {

TEST(DocumentTextTest, CellsOfItsCharactersAndNoCodeActs) {
  console::Screen screen;
  screen.MoveCursor(3, 1);
  WriteDocumentText(screen, "\f\xC3\xA9\xE4\xB8\xAD\x0D", document::Encoding::kUtf8);
  EXPECT_EQ(screen.State().clears, 0u);
  EXPECT_EQ(screen.At(3, 1).character, 12u);  // form feed's glyph
  EXPECT_EQ(screen.At(3, 2).character, 130u);
  EXPECT_EQ(screen.At(3, 3).character, console::kBeyondCodePage + 0x4E2D);
  EXPECT_EQ(screen.At(3, 4).character, console::kContinuation);  // a wide character: two cells
  EXPECT_EQ(screen.At(3, 5).character, 13u);
  EXPECT_EQ(screen.State().column, 6);
  screen.MoveCursor(4, 1);
  WriteDocumentText(screen, "\xC3\xA9", document::Encoding::kCodePage437);
  EXPECT_EQ(screen.At(4, 1).character, 0xC3u);
  EXPECT_EQ(screen.At(4, 2).character, 0xA9u);
}

// Padded: the blanks around the text are cells of their own, whatever the
// text begins or ends with, and the cells reach the width asked for.
TEST(DocumentTextTest, PaddedTextKeepsItsClustersApartFromTheBlanks) {
  using console::CellCharacter;
  constexpr CellCharacter kBlank = ' ';
  const CellCharacter acute = console::kBeyondCodePage + 0x301;
  const CellCharacter numberSign = console::kBeyondCodePage + 0x600;
  const struct {
    const char* name;
    std::string_view text;
    document::Encoding encoding;
    std::u32string want;  // the cells from column 1
  } cases[] = {
      {"a mark first",
       "\xCC\x81"
       "a",
       document::Encoding::kUtf8,
       {kBlank, acute, 'a', kBlank, kBlank}},
      {"a prepended sign last",
       "a\xD8\x80",
       document::Encoding::kUtf8,
       {kBlank, 'a', numberSign, kBlank, kBlank}},
      {"a wide character",
       "\xE4\xB8\xAD",
       document::Encoding::kUtf8,
       {kBlank, console::kBeyondCodePage + 0x4E2D, console::kContinuation, kBlank, kBlank}},
      {"8-bit codes",
       "\x82\x01",
       document::Encoding::kCodePage437,
       {kBlank, 0x82, 0x01, kBlank, kBlank}},
  };
  for (const auto& c : cases) {
    console::Screen screen;
    screen.MoveCursor(2, 1);
    WriteDocumentText(screen, c.text, c.encoding, 1, 5);
    for (size_t i = 0; i < c.want.size(); ++i)
      EXPECT_EQ(screen.At(2, int(i) + 1).character, c.want[i]) << c.name << ", column " << i + 1;
    EXPECT_EQ(screen.State().column, 6) << c.name;
  }
}

}  // namespace
}  // namespace widgets
