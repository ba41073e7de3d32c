// A UTF-8 document end to end: the built reader in a pseudo-terminal on a
// document of UTF-8 text with form-feed pages, its page list, a title found
// by a typed accented letter, the extract in the viewer scrolled sideways
// and searched, on a UTF-8 terminal and on one whose locale is not UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "console/glyphs.h"
#include "tests/harness.h"

namespace {

using e2e::Terminal;

// A byte-order mark, a title with an em dash (beyond code page 437) and é,
// two pages; the first with é à ü, two CJK characters (two columns each)
// and a tab.
const std::string kDocument =
    "\xEF\xBB\xBF"
    "Carnet de notes \xE2\x80\x94 \xC3\xA9t\xC3\xA9\r\n"
    "\f Caf\xC3\xA9\r\n"
    "un caf\xC3\xA9 \xC3\xA0 Z\xC3\xBCrich\r\n"
    "\xE4\xB8\xAD\xE6\x96\x87 and \xC3\xA9\r\n"
    "ligne\tfin Z\xC3\xBCrich\r\n"
    "\f Deuxi\xC3\xA8me page\r\n"
    "rien\r\n";

constexpr int kBarAttr = 0x74;        // red on white
constexpr int kHighlightAttr = 0x30;  // black on cyan

std::string StandIn() {
  return std::string(console::GlyphUtf8(console::kStandInCode));
}

void Type(Terminal& t, std::u32string_view text) {
  for (char32_t c : text) t.pressChar(c);
}

// The same document with its lines ended by LF alone, as editors write it.
std::string WithLfLineEnds(std::string bytes) {
  std::string out;
  for (char c : bytes)
    if (c != '\r') out += c;
  return out;
}

void ListViewerAndSearch(const std::string& document) {
  Terminal t;
  t.start({"notes.txt"}, {{"notes.txt", document}, {"kelvarn.bsv", e2e::SolidBackdrop()}});
  ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));
  ASSERT_TRUE(t.waitIdle());
  // Row 25: the title without its mark, the em dash as itself.
  EXPECT_EQ(t.text(25, 1, 25), " Carnet de notes \u2014 \u00E9t\u00E9   ");
  // L is 13 characters ("Deuxième page"): the frame's right edge at column 62.
  EXPECT_EQ(t.text(3, 46, 15), " Caf\u00E9          ");
  EXPECT_EQ(t.text(4, 46, 15), " Deuxi\u00E8me page ");
  EXPECT_EQ(t.glyph(2, 62), U'\u2510');
  EXPECT_EQ(t.glyph(4, 62), U'\u2502');
  EXPECT_EQ(t.attribute(3, 46), kBarAttr);

  // The title search with a typed è finds the second page.
  t.pressChar('/');
  Type(t, U"\u00E8me");
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitFor([&] { return t.attribute(4, 46) == kBarAttr; }));

  // The first page into the viewer.
  t.pressKey(VTERM_KEY_HOME);
  t.pressChar(' ');
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitFor([&] { return t.text(1, 60, 13) == " 3 : 1 : 1 " + std::string(2, ' '); }));
  ASSERT_TRUE(t.waitIdle());
  EXPECT_EQ(t.row(2), "un caf\u00E9 \u00E0 Z\u00FCrich");
  // The CJK characters in two columns each.
  EXPECT_EQ(t.row(3), "\u4E2D\u6587 and \u00E9");
  EXPECT_EQ(t.text(3, 5, 4), " and");
  EXPECT_EQ(t.row(4), "ligne   fin Z\u00FCrich");  // the tab to column 9
  EXPECT_EQ(t.row(25), "Carnet de notes \u2014 \u00E9t\u00E9");

  // Sideways by columns: three Rights start row 2 at its fourth, and row 3
  // with the right half of its second CJK character, a stand-in.
  for (int i = 0; i < 3; ++i) t.pressKey(VTERM_KEY_RIGHT);
  ASSERT_TRUE(t.waitFor([&] { return t.row(2) == "caf\u00E9 \u00E0 Z\u00FCrich"; }));
  EXPECT_EQ(t.row(3), StandIn() + " and \u00E9");
  EXPECT_EQ(t.text(1, 60, 11), " 3 : 1 : 4 ");

  // A search typed with ü, without capitals: Zürich on the top line itself,
  // at its 11th character, already in view from the 4th on: highlighted over
  // its six columns, 8 to 13.
  t.pressChar('/');
  Type(t, U"z\u00FCrich");
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitFor([&] { return t.attribute(2, 8) == kHighlightAttr; }));
  ASSERT_TRUE(t.waitIdle());
  EXPECT_EQ(t.text(1, 60, 11), " 3 : 1 : 4 ");
  for (int c = 1; c <= 20; ++c)
    EXPECT_EQ(t.attribute(2, c) == kHighlightAttr, c >= 8 && c <= 13) << "column " << c;
  // n goes on to line 3: there at its 13th character (after the tab), columns 10 to 15.
  t.pressChar('n');
  ASSERT_TRUE(t.waitFor([&] { return t.text(1, 60, 11) == " 3 : 3 : 4 "; }));
  ASSERT_TRUE(t.waitIdle());
  EXPECT_EQ(t.row(2), "ne   fin Z\u00FCrich");
  for (int c = 1; c <= 20; ++c)
    EXPECT_EQ(t.attribute(2, c) == kHighlightAttr, c >= 10 && c <= 15) << "column " << c;

  t.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
  EXPECT_TRUE(t.modesRestored());
}

TEST(Utf8EndToEnd, ListViewerAndSearchCountColumns) {
  ListViewerAndSearch(kDocument);
}

TEST(Utf8EndToEnd, DocumentWithLfLineEndsReadsTheSame) {
  ListViewerAndSearch(WithLfLineEnds(kDocument));
}

// A terminal whose locale is not UTF-8 shows ASCII stand-ins, as for code
// page 437 text: the document is still read as UTF-8, one cell a character.
TEST(Utf8EndToEnd, TerminalWithoutUtf8ShowsAsciiStandIns) {
  Terminal t;
  e2e::Options options;
  options.env = {{"LANG", ""}};
  t.start({"notes.txt"}, {{"notes.txt", kDocument}, {"kelvarn.bsv", e2e::SolidBackdrop()}},
          options);
  ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));
  ASSERT_TRUE(t.waitIdle());
  EXPECT_EQ(t.text(25, 1, 25), " Carnet de notes # ete   ");
  EXPECT_EQ(t.text(4, 46, 15), " Deuxieme page ");
  t.pressChar(' ');
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitFor([&] { return t.row(2) == "un cafe a Zurich"; }));
  EXPECT_EQ(t.row(3), "#### and e");  // a stand-in a column
  t.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
}

}  // namespace
