// A document's text on the cell screen: a cell a character, no code acting.
#include "widgets/document_text.h"

#include <gtest/gtest.h>

#include "console/screen.h"
#include "tests/support/fixture.h"

namespace widgets {
namespace {

class DocumentTextTest : public test::ProgramTest {};

TEST_F(DocumentTextTest, OneCellACharacterAndNoCodeActs) {
  console::MoveCursor(3, 1);
  WriteDocumentText("\f\xC3\xA9\xE4\xB8\xAD\x0D", document::Encoding::kUtf8);
  EXPECT_EQ(console::Screen().clears, 0u);
  EXPECT_EQ(console::Screen().At(3, 1).character, 12u);  // form feed's glyph
  EXPECT_EQ(console::Screen().At(3, 2).character, 130u);
  EXPECT_EQ(console::Screen().At(3, 3).character, console::kBeyondCodePage + 0x4E2D);
  EXPECT_EQ(console::Screen().At(3, 4).character, 13u);
  EXPECT_EQ(console::Screen().column, 5);
  console::MoveCursor(4, 1);
  WriteDocumentText("\xC3\xA9", document::Encoding::kCodePage437);
  EXPECT_EQ(console::Screen().At(4, 1).character, 0xC3u);
  EXPECT_EQ(console::Screen().At(4, 2).character, 0xA9u);
}

}  // namespace
}  // namespace widgets
