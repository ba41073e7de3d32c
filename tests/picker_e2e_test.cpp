// The page picker end to end: the built reader in a pseudo-terminal, the
// picker drawn over the backdrop image, moved and marked with the bytes a
// terminal sends for the keys, read back from the emulated screen.
#include <gtest/gtest.h>

#include <string>

#include "console/glyphs.h"
#include "tests/harness.h"

namespace {

using e2e::Terminal;

// The backdrop: every cell a 'x' in yellow on green, so the picker's cells stand out.

// "Field Notes" with the given number of pages, "Page 1" ..., each with one line.
std::string Document(int pages) {
  std::string text = "Field Notes\r\n";
  for (int p = 1; p <= pages; ++p)
    text += "\f Page " + std::to_string(p) + "\r\nline of page " + std::to_string(p) + "\r\n";
  return text;
}

std::string Glyph(uint8_t code) {
  return std::string(console::GlyphUtf8(code));
}

constexpr int kNormal = 0x1F;  // bright white on blue
constexpr int kBar = 0x74;     // red on white
constexpr int kMark = 0x14;    // red on blue

// The row text's cells from column 46 on are all in one attribute.
bool RowIn(const Terminal& t, int r, int width, int attribute) {
  for (int c = 46; c < 46 + width; ++c)
    if (t.attribute(r, c) != attribute) return false;
  return true;
}

TEST(PickerEndToEnd, DrawnOverTheBackdropAndMovedWithCursorKeys) {
  Terminal t;
  t.start({"notes.txt"}, {{"notes.txt", Document(25)}, {"kelvarn.bsv", e2e::SolidBackdrop()}});
  ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));
  ASSERT_TRUE(t.waitIdle());

  // Row 25: column 1 blank, the document title, the key help with its two arrows.
  EXPECT_EQ(t.row(25),
            " Field Notes   <Home, End, " + Glyph(25) + ", " + Glyph(24) + "><Spacebar>Mark/Clear");
  EXPECT_EQ(t.attribute(25, 1), kNormal);
  EXPECT_EQ(t.attribute(25, 80), kNormal);

  // The frame: "Page 25" is the longest title (7), so columns 44 to 56.
  EXPECT_EQ(
      t.text(2, 44, 13), Glyph(218) + [] {
        std::string line;
        for (int i = 0; i < 11; ++i) line += Glyph(196);
        return line;
      }() + Glyph(191));
  EXPECT_EQ(t.text(23, 44, 1), Glyph(192));
  EXPECT_EQ(t.text(23, 56, 1), Glyph(217));
  EXPECT_EQ(t.text(3, 44, 13), Glyph(179) + "  Page 1   " + Glyph(179));
  EXPECT_EQ(t.text(22, 44, 13), Glyph(179) + "  Page 20  " + Glyph(179));

  // The backdrop shows everywhere else.
  EXPECT_EQ(t.text(1, 1, 80), std::string(80, 'x'));
  EXPECT_EQ(t.text(24, 1, 80), std::string(80, 'x'));
  EXPECT_EQ(t.text(10, 1, 43), std::string(43, 'x'));
  EXPECT_EQ(t.text(10, 57, 24), std::string(24, 'x'));
  EXPECT_EQ(t.attribute(12, 20), e2e::kSolidBackdropAttribute);

  // The bar on page 1.
  EXPECT_TRUE(RowIn(t, 3, 9, kBar));
  EXPECT_TRUE(RowIn(t, 4, 9, kNormal));
  EXPECT_EQ(t.attribute(3, 45), kNormal);  // the mark cell keeps the normal background

  // One move of the bar that does not scroll, and what it cost on the wire.
  const size_t before = t.output().size();
  t.pressKey(VTERM_KEY_DOWN);
  ASSERT_TRUE(t.waitFor([&] { return RowIn(t, 4, 9, kBar); }));
  ASSERT_TRUE(t.waitIdle());
  EXPECT_LT(t.output().size() - before, 200u) << "bytes written for one bar move";
  EXPECT_TRUE(RowIn(t, 3, 9, kNormal));

  // End shows pages 6 to 25 with the bar on row 22; Up from row 3 scrolls back.
  t.pressKey(VTERM_KEY_END);
  ASSERT_TRUE(t.waitFor([&] { return t.text(22, 46, 9) == " Page 25 " && RowIn(t, 22, 9, kBar); }));
  EXPECT_EQ(t.text(3, 46, 9), " Page 6  ");
  for (int i = 0; i < 20; ++i) t.pressKey(VTERM_KEY_UP);
  ASSERT_TRUE(t.waitFor([&] { return t.text(3, 46, 9) == " Page 5  " && RowIn(t, 3, 9, kBar); }));
  EXPECT_EQ(t.text(22, 46, 9), " Page 24 ");
  t.pressKey(VTERM_KEY_HOME);
  ASSERT_TRUE(t.waitFor([&] { return t.text(3, 46, 9) == " Page 1  " && RowIn(t, 3, 9, kBar); }));

  // Esc leaves the picker; the main loop ends the program with its banner.
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
  EXPECT_TRUE(t.modesRestored());
}

TEST(PickerEndToEnd, MarkedWithRealKeysAndHandedToTheExtraction) {
  Terminal t;
  t.start({"notes.txt"}, {{"notes.txt", Document(25)}, {"kelvarn.bsv", e2e::SolidBackdrop()}});
  ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));

  // F2 marks every shown page; F3 clears them again.
  t.pressKey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(2)));
  ASSERT_TRUE(t.waitFor([&] {
    for (int r = 3; r <= 22; ++r)
      if (t.text(r, 45, 1) != Glyph(16) || t.attribute(r, 45) != kMark) return false;
    return true;
  }));
  t.pressKey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(3)));
  ASSERT_TRUE(t.waitFor([&] {
    for (int r = 3; r <= 22; ++r)
      if (t.text(r, 45, 1) != " ") return false;
    return true;
  }));

  // Space marks page 1 and moves on; capital P moves down like Down; Space marks page 3.
  t.pressChar(' ');
  t.pressChar('P');
  t.pressChar(' ');
  ASSERT_TRUE(t.waitFor([&] { return RowIn(t, 6, 9, kBar); }));
  EXPECT_EQ(t.text(3, 45, 1), Glyph(16));
  EXPECT_EQ(t.text(4, 45, 1), " ");
  EXPECT_EQ(t.text(5, 45, 1), Glyph(16));
  EXPECT_EQ(t.attribute(5, 45), kMark);

  // Scrolled out of the window and back, page 1 still shows its mark.
  t.pressKey(VTERM_KEY_END);
  ASSERT_TRUE(t.waitFor([&] { return t.text(3, 46, 9) == " Page 6  "; }));
  t.pressKey(VTERM_KEY_HOME);
  ASSERT_TRUE(t.waitFor([&] { return RowIn(t, 3, 9, kBar); }));
  EXPECT_EQ(t.text(3, 45, 1), Glyph(16));
  EXPECT_EQ(t.text(5, 45, 1), Glyph(16));

  // Enter: the extraction copies pages 1 and 3, and the viewer shows them.
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitForText("line of page 3"));
  EXPECT_EQ(t.row(2), "line of page 1");
  EXPECT_EQ(t.row(3), "line of page 3");
  t.pressKey(VTERM_KEY_ESCAPE);

  // Back in the picker, nothing is marked any more.
  ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));
  ASSERT_TRUE(t.waitIdle());
  for (int r = 3; r <= 22; ++r) EXPECT_EQ(t.text(r, 45, 1), " ") << "row " << r;
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
}

// Lists of 100 pages and more: the last page is listed, marked with Space
// and extracted, and F2 marks every page for the extraction.
TEST(PickerEndToEnd, EveryPageOfALongListIsListedMarkedAndExtracted) {
  for (int pages : {100, 101, 150}) {
    SCOPED_TRACE(pages);
    const std::string last = "Page " + std::to_string(pages);
    const std::string lastLine = "line of page " + std::to_string(pages);
    const int width = int(last.size()) + 2;
    Terminal t;
    t.start({"notes.txt"}, {{"notes.txt", Document(pages)}, {"kelvarn.bsv", e2e::SolidBackdrop()}});
    ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));
    t.pressKey(VTERM_KEY_END);
    ASSERT_TRUE(t.waitFor([&] { return t.text(22, 46, width) == " " + last + " "; }));
    EXPECT_TRUE(RowIn(t, 22, width, kBar));
    std::string first = " Page " + std::to_string(pages - 19);
    first.resize(size_t(width), ' ');
    EXPECT_EQ(t.text(3, 46, width), first);

    // Space on the last page marks it, and the bar stays.
    t.pressChar(' ');
    ASSERT_TRUE(t.waitFor([&] { return t.text(22, 45, 1) == Glyph(16); }));
    EXPECT_TRUE(RowIn(t, 22, width, kBar));
    t.pressKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(t.waitFor([&] { return t.row(2) == lastLine; }));
    EXPECT_EQ(e2e::ReadFile(t.folder() / "tmp.kvr"), lastLine + "\r\n");
    t.pressKey(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));

    // F2 marks them all.
    t.pressKey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(2)));
    t.pressKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(t.waitFor([&] { return t.row(2) == "line of page 1"; }));
    std::string all;
    for (int p = 1; p <= pages; ++p) all += "line of page " + std::to_string(p) + "\r\n";
    EXPECT_EQ(e2e::ReadFile(t.folder() / "tmp.kvr"), all);
    t.pressKey(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));
    t.pressKey(VTERM_KEY_ESCAPE);
    EXPECT_EQ(t.waitExit(), 0);
  }
}

// The list's search goes round: / and n from the page after the bar, N
// backward, each on from the other end; "Not found" for a text no title holds.
TEST(PickerEndToEnd, TitleSearchGoesRoundTheListAndBack) {
  Terminal t;
  t.start({"notes.txt"}, {{"notes.txt", Document(150)}, {"kelvarn.bsv", e2e::SolidBackdrop()}});
  ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));
  auto barOn = [&](int row, int page) {
    const std::string text = " Page " + std::to_string(page);
    return t.text(row, 46, int(text.size())) == text && RowIn(t, row, 10, kBar);
  };
  t.pressKey(VTERM_KEY_END);
  ASSERT_TRUE(t.waitFor([&] { return barOn(22, 150); }));
  // Round from the last page to page 12, the window scrolled up to it.
  t.pressChar('/');
  for (char c : std::string("page 12")) t.pressChar(c);
  ASSERT_TRUE(t.waitForRow(25, "/page 12"));
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitFor([&] { return barOn(3, 12); }));
  EXPECT_EQ(t.text(22, 46, 9), " Page 31 ");
  t.pressChar('n');
  ASSERT_TRUE(t.waitFor([&] { return barOn(22, 120); }));
  t.pressChar('N');
  ASSERT_TRUE(t.waitFor([&] { return barOn(3, 12); }));
  // Backward from page 12: nothing before it, so on from the last page down.
  t.pressChar('N');
  ASSERT_TRUE(t.waitFor([&] { return barOn(22, 129); }));
  EXPECT_TRUE(t.row(25).starts_with(" Field Notes   <Home, End, "));

  t.pressChar('/');
  for (char c : std::string("zebra")) t.pressChar(c);
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitForRow(25, "Not found: zebra"));
  EXPECT_TRUE(barOn(22, 129));
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
}

}  // namespace
