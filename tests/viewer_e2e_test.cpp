// The text viewer end to end: the built reader in a pseudo-terminal, a page
// marked in the picker and extracted, the extract shown in the viewer, paged
// and scrolled with the bytes a terminal sends for the keys, and the
// emulated screen read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/glyphs.h"
#include "tests/harness.h"

namespace {

using e2e::Terminal;

std::string LineText(int n) {
  return "line " + std::to_string(n) + " of the long page";
}

// "Field Notes" with one page of the given lines.
std::string Document(const std::vector<std::string>& lines) {
  std::string text = "Field Notes\r\n\f Long\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}
std::string Numbered(int count) {
  std::vector<std::string> lines;
  for (int n = 1; n <= count; ++n) lines.push_back(LineText(n));
  return Document(lines);
}

std::string Glyph(uint8_t code) {
  return std::string(console::GlyphUtf8(code));
}

constexpr int kTextAttr = 0x17;   // white on blue
constexpr int kTitleAttr = 0x4F;  // bright white on red

// Starts the reader on the document, marks its one page and opens the viewer.
void OpenViewer(Terminal& t, const std::string& document) {
  t.start({"notes.txt"}, {{"notes.txt", document}, {"kelvarn.bsv", e2e::SolidBackdrop()}});
  ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));
  t.pressChar(' ');
  t.pressKey(VTERM_KEY_ENTER);
}

// Waits for the position field and the first text row.
testing::AssertionResult WaitForView(Terminal& t, const std::string& field,
                                     const std::string& row2) {
  return t.waitFor([&] { return t.text(1, 60, int(field.size())) == field && t.row(2) == row2; });
}

TEST(ViewerEndToEnd, PagedAndScrolledWithRealKeys) {
  Terminal t;
  OpenViewer(t, Numbered(100));
  ASSERT_TRUE(WaitForView(t, " 100 : 1 : 1 ", LineText(1)));
  ASSERT_TRUE(t.waitIdle());
  for (int r = 2; r <= 24; ++r) EXPECT_EQ(t.row(r), LineText(r - 1)) << "row " << r;
  EXPECT_EQ(t.attribute(2, 1), kTextAttr);
  EXPECT_EQ(t.attribute(24, 80), kTextAttr);
  EXPECT_EQ(t.row(25), "Field Notes");
  EXPECT_EQ(t.attribute(25, 1), kTitleAttr);
  EXPECT_EQ(t.attribute(25, 80), kTitleAttr);
  EXPECT_EQ(t.text(1, 1, 59), std::string(59, ' '));
  EXPECT_EQ(t.attribute(1, 1), 0x10);   // black on blue
  EXPECT_EQ(t.attribute(1, 61), 0x3E);  // the count in yellow on cyan
  EXPECT_EQ(t.attribute(1, 65), 0x3A);  // the colon in light green
  EXPECT_EQ(t.attribute(1, 67), 0x34);  // the top line in red
  EXPECT_EQ(t.attribute(1, 71), 0x3F);  // the left column in bright white
  EXPECT_FALSE(t.cursorVisible());

  // PgDn, Space and Enter page down; one that would pass the last line stays,
  // and End shows the last line on row 24.
  struct Step {
    const char* what;
    std::function<void()> press;
    std::string field;
    int row2;
  } steps[] = {
      {"PgDn", [&] { t.pressKey(VTERM_KEY_PAGEDOWN); }, " 100 : 24 : 1 ", 24},
      {"Space", [&] { t.pressChar(' '); }, " 100 : 47 : 1 ", 47},
      {"Enter", [&] { t.pressKey(VTERM_KEY_ENTER); }, " 100 : 70 : 1 ", 70},
      {"PgDn", [&] { t.pressKey(VTERM_KEY_PAGEDOWN); }, " 100 : 93 : 1 ", 93},
      {"PgDn past the end", [&] { t.pressKey(VTERM_KEY_PAGEDOWN); }, " 100 : 93 : 1 ", 93},
      {"Down", [&] { t.pressKey(VTERM_KEY_DOWN); }, " 100 : 94 : 1 ", 94},
      {"PgUp", [&] { t.pressKey(VTERM_KEY_PAGEUP); }, " 100 : 71 : 1 ", 71},
      {"Up", [&] { t.pressKey(VTERM_KEY_UP); }, " 100 : 70 : 1 ", 70},
      {"End", [&] { t.pressKey(VTERM_KEY_END); }, " 100 : 78 : 1 ", 78},
      {"PgDn at the last full view", [&] { t.pressKey(VTERM_KEY_PAGEDOWN); }, " 100 : 78 : 1 ", 78},
  };
  for (const Step& step : steps) {
    step.press();
    ASSERT_TRUE(t.waitIdle()) << step.what;  // the key has been handled, even one that stays
    ASSERT_TRUE(WaitForView(t, step.field, LineText(step.row2))) << step.what;
    EXPECT_EQ(t.row(24), step.row2 + 22 <= 100 ? LineText(step.row2 + 22) : "") << step.what;
  }

  // Sideways: three to the right, one back.
  for (int i = 0; i < 3; ++i) t.pressKey(VTERM_KEY_RIGHT);
  ASSERT_TRUE(WaitForView(t, " 100 : 78 : 4 ", LineText(78).substr(3)));
  t.pressKey(VTERM_KEY_LEFT);
  ASSERT_TRUE(WaitForView(t, " 100 : 78 : 3 ", LineText(78).substr(2)));

  // Home: line 1 at the same column; after the shorter field row 1 is as prepared.
  t.pressKey(VTERM_KEY_HOME);
  ASSERT_TRUE(WaitForView(t, " 100 : 1 : 3 ", LineText(1).substr(2)));
  ASSERT_TRUE(t.waitIdle());
  EXPECT_EQ(t.text(1, 73, 8), std::string(8, ' '));
  for (int c = 73; c <= 80; ++c) EXPECT_EQ(t.bg(1, c), 1) << "column " << c;

  // Esc: back in the picker, the extract deleted.
  t.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));
  EXPECT_FALSE(std::filesystem::exists(t.folder() / "tmp.kvr"));
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
  EXPECT_TRUE(t.modesRestored());
}

TEST(ViewerEndToEnd, TextRowsShowGlyphsAndNeverAct) {
  Terminal t;
  OpenViewer(t, Document({"col\t9", "form\ffeed", "bell\a", "esc\x1b[2J", "\x01\x02 smiles",
                          "last line"}));
  ASSERT_TRUE(WaitForView(t, " 6 : 1 : 1 ", "col     9"));
  ASSERT_TRUE(t.waitIdle());
  EXPECT_EQ(t.row(3), "form" + Glyph(12) + "feed");
  EXPECT_EQ(t.row(4), "bell" + Glyph(7));
  EXPECT_EQ(t.row(5), "esc" + Glyph(27) + "[2J");
  EXPECT_EQ(t.row(6), Glyph(1) + Glyph(2) + " smiles");
  EXPECT_EQ(t.row(7), "last line");
  EXPECT_EQ(t.row(8), "");
  EXPECT_EQ(t.row(25), "Field Notes");
  EXPECT_EQ(t.bells(), 0);
  t.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
}

TEST(ViewerEndToEnd, MoreLinesThanTheOldIndexHeld) {
  Terminal t;
  OpenViewer(t, Numbered(20000));
  ASSERT_TRUE(WaitForView(t, " 20000 : 1 : 1 ", LineText(1)));
  t.pressKey(VTERM_KEY_END);
  ASSERT_TRUE(WaitForView(t, " 20000 : 19978 : 1 ", LineText(19978)));
  EXPECT_EQ(t.row(24), LineText(20000));
  for (int i = 0; i < 22; ++i) t.pressKey(VTERM_KEY_DOWN);
  ASSERT_TRUE(WaitForView(t, " 20000 : 20000 : 1 ", LineText(20000)));
  EXPECT_EQ(t.row(3), "");
  t.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
}

// End on more than a million lines: the position field is 23 columns wide
// and ends at column 80; row 2 is the text of its line. Home then gives the
// two columns before the narrower field back to row 1's blanks.
TEST(ViewerEndToEnd, WidePositionFieldStaysInRowOne) {
  constexpr int kLines = 1200000;
  std::string document = "Field Notes\r\n\f Long\r\n";
  for (int n = 1; n <= kLines; ++n) document += std::to_string(n) + "\r\n";
  Terminal t;
  OpenViewer(t, document);
  ASSERT_TRUE(WaitForView(t, " 1200000 : 1 : 1 ", "1"));
  t.pressKey(VTERM_KEY_END);
  ASSERT_TRUE(t.waitForRow(1, std::string(57, ' ') + " 1200000 : 1199978 : 1"));
  ASSERT_TRUE(t.waitIdle());
  EXPECT_EQ(t.row(1), std::string(57, ' ') + " 1200000 : 1199978 : 1");
  EXPECT_EQ(t.row(2), "1199978");
  EXPECT_EQ(t.row(24), "1200000");
  EXPECT_EQ(t.attribute(1, 57), 0x10);  // black on blue
  EXPECT_EQ(t.attribute(1, 58), 0x3E);  // the count in yellow on cyan
  EXPECT_EQ(t.attribute(1, 80), 0x3F);  // the left column's last blank
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(t.attribute(2, c), kTextAttr) << "column " << c;

  t.pressKey(VTERM_KEY_HOME);
  ASSERT_TRUE(WaitForView(t, " 1200000 : 1 : 1 ", "1"));
  ASSERT_TRUE(t.waitIdle());
  EXPECT_EQ(t.text(1, 1, 60), std::string(60, ' '));
  EXPECT_EQ(t.attribute(1, 58), 0x10);
  EXPECT_EQ(t.attribute(1, 59), 0x10);
  EXPECT_EQ(t.attribute(1, 60), 0x3E);
  t.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
}

}  // namespace
