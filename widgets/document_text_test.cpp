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

}  // namespace
}  // namespace widgets
