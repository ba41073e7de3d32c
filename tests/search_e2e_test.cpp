// Search end to end: the built reader in a pseudo-terminal on a document whose
// last page holds 100,000 lines. The page is found in the list with PgDn and a
// title search, extracted, and searched in the viewer forward, backward and
// again, with the keys a terminal sends, the emulated screen read back.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness.h"

namespace {

using e2e::Terminal;

constexpr int kLines = 100000;
constexpr int kPages = 30;

std::string LineText(int n) {
  std::string line = "entry " + std::to_string(n) + " of the long page";
  if (n == 12345) line += " with a needle";
  if (n == 67890) line += " with a Needle";
  if (n == 99999) line += "\tneedle";
  return line;
}

// "Field Notes": pages "Chapter 1" to "Chapter 29" of one line each, then
// "The Long Page" with kLines lines.
std::string Document() {
  std::string text = "Field Notes\r\n";
  for (int p = 1; p < kPages; ++p)
    text +=
        "\f Chapter " + std::to_string(p) + "\r\na line of chapter " + std::to_string(p) + "\r\n";
  text += "\f The Long Page\r\n";
  for (int n = 1; n <= kLines; ++n) text += LineText(n) + "\r\n";
  return text;
}

constexpr int kBar = 0x74;         // the picker's bar: red on white
constexpr int kTextAttr = 0x17;    // the viewer's text: white on blue
constexpr int kLitAttr = 0x30;     // a place of the search text: black on cyan
constexpr int kPromptAttr = 0x30;  // the viewer's prompt: black on cyan

std::string Field(int top, int left = 1) {
  return " " + std::to_string(kLines) + " : " + std::to_string(top) + " : " + std::to_string(left) +
         " ";
}

// The position field shows the line count, the top line and the left column.
bool FieldShows(const Terminal& t, int top, int left = 1) {
  const std::string field = Field(top, left);
  return t.text(1, 60, int(field.size())) == field;
}

void Type(Terminal& t, std::string_view text) {
  for (char c : text) t.pressChar(static_cast<unsigned char>(c));
}

TEST(SearchEndToEnd, ALongPageFoundInTheListAndSearchedInTheViewer) {
  Terminal t;
  t.start({"notes.txt"}, {{"notes.txt", Document()}, {"kelvarn.bsv", e2e::SolidBackdrop()}});
  ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));

  // The list: PgDn moves the bar 20 pages, a title search moves it on to the long page.
  t.pressKey(VTERM_KEY_PAGEDOWN);
  ASSERT_TRUE(t.waitFor(
      [&] { return t.text(22, 46, 12) == " Chapter 21 " && t.attribute(22, 46) == kBar; }));
  t.pressChar('/');
  ASSERT_TRUE(t.waitFor([&] { return t.row(25) == "/" && t.cursorVisible(); }));
  Type(t, "long");
  ASSERT_TRUE(t.waitForRow(25, "/long"));
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitFor(
      [&] { return t.text(22, 47, 13) == "The Long Page" && t.attribute(22, 46) == kBar; }));
  EXPECT_TRUE(t.waitFor([&] { return t.row(25).starts_with(" Field Notes   <Home, End, "); }));

  // Marked and read: the viewer counts the 100,000 lines.
  t.pressChar(' ');
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitFor([&] { return FieldShows(t, 1) && t.row(2) == LineText(1); }));

  // Forward: the prompt on row 1 in cyan, then the first line with the text,
  // the text highlighted; the text has no capitals, so "Needle" counts too.
  t.pressChar('/');
  ASSERT_TRUE(t.waitFor([&] { return t.text(1, 1, 2) == "/ " && t.cursorVisible(); }));
  EXPECT_EQ(t.attribute(1, 1), kPromptAttr);
  EXPECT_EQ(t.attribute(1, 59), kPromptAttr);
  Type(t, "needle");
  ASSERT_TRUE(t.waitFor([&] { return t.text(1, 1, 8) == "/needle "; }));
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitFor([&] { return FieldShows(t, 12345) && t.row(2) == LineText(12345); }));
  ASSERT_TRUE(t.waitIdle());
  EXPECT_FALSE(t.cursorVisible());
  EXPECT_EQ(t.text(1, 1, 59), std::string(59, ' '));
  const int at = int(LineText(12345).find("needle")) + 1;
  for (int c = 1; c <= 80; ++c)
    EXPECT_EQ(t.attribute(2, c), c >= at && c < at + 6 ? kLitAttr : kTextAttr) << "column " << c;

  t.pressChar('n');
  ASSERT_TRUE(t.waitFor([&] { return FieldShows(t, 67890) && t.row(2) == LineText(67890); }));
  t.pressChar('n');
  ASSERT_TRUE(t.waitFor([&] { return FieldShows(t, 99999); }));
  // After the tab, from column 33 of the line as it shows.
  EXPECT_EQ(t.text(2, 33, 6), "needle");
  EXPECT_EQ(t.attribute(2, 33), kLitAttr);

  // Nothing after: row 1 says so until the next key; the view stays.
  t.pressChar('n');
  ASSERT_TRUE(t.waitFor([&] { return t.text(1, 1, 17) == "Not found: needle"; }));
  EXPECT_TRUE(FieldShows(t, 99999));
  t.pressKey(VTERM_KEY_DOWN);
  ASSERT_TRUE(
      t.waitFor([&] { return FieldShows(t, 100000) && t.text(1, 1, 59) == std::string(59, ' '); }));

  // Backward with a capital: exact, so only line 67890; N then goes forward and finds nothing.
  t.pressChar('?');
  Type(t, "Needle");
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitFor([&] { return FieldShows(t, 67890); }));
  t.pressChar('N');
  ASSERT_TRUE(t.waitFor([&] { return t.text(1, 1, 17) == "Not found: Needle"; }));
  EXPECT_TRUE(FieldShows(t, 67890));

  // Esc in the prompt: row 1 as it was, the highlight gone.
  t.pressChar('/');
  Type(t, "abc");
  ASSERT_TRUE(t.waitFor([&] { return t.text(1, 1, 5) == "/abc "; }));
  t.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.waitFor(
      [&] { return t.text(1, 1, 59) == std::string(59, ' ') && t.attribute(2, 54) == kTextAttr; }));
  EXPECT_EQ(t.attribute(1, 1), 0x10);  // black on blue
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(t.attribute(2, c), kTextAttr) << "column " << c;

  t.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
  EXPECT_TRUE(t.modesRestored());
}

// Row 1 after searches that move the view: the field alone after a shorter
// one; a new text found on the top line itself; a match beyond the columns
// the view reaches told of until the next key.
TEST(SearchEndToEnd, RowOneAfterSearchesOnAShortPage) {
  std::string text = "Field Notes\r\n\f Short\r\na marker on the first line\r\n";
  for (int n = 2; n < 150; ++n) text += "line " + std::to_string(n) + "\r\n";
  text += std::string(40000, '.') + "marker\r\n";
  Terminal t;
  t.start({"notes.txt"}, {{"notes.txt", text}, {"kelvarn.bsv", e2e::SolidBackdrop()}});
  ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));
  t.pressChar(' ');
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitFor([&] { return t.text(1, 60, 13) == " 150 : 1 : 1 "; }));
  t.pressKey(VTERM_KEY_END);
  ASSERT_TRUE(t.waitFor([&] { return t.text(1, 60, 15) == " 150 : 128 : 1 "; }));

  // Back to line 1: two digits fewer, and nothing of the longer field stays.
  t.pressChar('?');
  Type(t, "marker");
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitFor([&] { return t.row(2) == "a marker on the first line"; }));
  ASSERT_TRUE(t.waitIdle());
  EXPECT_EQ(t.row(1), std::string(59, ' ') + " 150 : 1 : 1");
  for (int c = 73; c <= 80; ++c) EXPECT_EQ(t.attribute(1, c), 0x10) << "column " << c;

  // A new search finds the top line itself; n goes on to the long line,
  // whose match lies beyond the farthest column.
  t.pressChar('/');
  Type(t, "marker");
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitIdle());
  EXPECT_EQ(t.text(1, 1, 59), std::string(59, ' '));
  EXPECT_EQ(t.text(1, 60, 13), " 150 : 1 : 1 ");
  t.pressChar('n');
  const std::string message = "Found at column 40001, beyond column 32846";
  ASSERT_TRUE(t.waitFor(
      [&] { return t.text(1, 60, 19) == " 150 : 150 : 32767 " && t.text(1, 1, 42) == message; }));
  EXPECT_EQ(t.attribute(1, 1), kPromptAttr);
  t.pressKey(VTERM_KEY_LEFT);
  ASSERT_TRUE(t.waitFor([&] {
    return t.text(1, 60, 19) == " 150 : 150 : 32766 " && t.text(1, 1, 59) == std::string(59, ' ');
  }));

  t.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
}

}  // namespace
