// The viewer's indexing pass end to end, where it takes plain lines in runs
// between its looks at the keyboard: an Esc typed before the pass still stops
// it after the first line, and a pass that is not stopped counts every line
// of an extract of several blocks, whatever its line ends.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness.h"

namespace {

using e2e::Terminal;

// One page of `count` lines; one in every 1000 holds a lone LF and ends in a
// lone CR, so that runs of plain lines alternate with lines read one at a time.
std::string Document(int count) {
  std::string text = "Field Notes\r\n\f Long\r\n";
  for (int n = 1; n <= count; ++n) {
    text += "line " + std::to_string(n) + " of the long page";
    text += n % 1000 == 500 ? "\n and more\r" : "\r\n";
  }
  return text;
}

void OpenViewer(Terminal& t, int lines, std::string_view keysAfterEnter) {
  t.start({"notes.txt"}, {{"notes.txt", Document(lines)}, {"kelvarn.bsv", e2e::SolidBackdrop()}});
  ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));
  t.pressChar(' ');
  // Enter and what follows in one write, as keys typed ahead.
  t.press(std::string("\r") + std::string(keysAfterEnter));
}

TEST(IndexingEndToEnd, EscTypedAheadStopsThePassAfterTheFirstLine) {
  Terminal t;
  // Esc, then Alt+Q (Esc q): the first Esc needs no wait for more bytes.
  OpenViewer(t, 60000, "\x1b\x1bq");
  ASSERT_TRUE(t.waitFor([&] { return t.text(1, 60, 11) == " 1 : 1 : 1 "; }));
  ASSERT_TRUE(t.waitIdle());
  EXPECT_EQ(t.text(1, 60, 11), " 1 : 1 : 1 ");
  EXPECT_EQ(t.row(2), "line 1 of the long page");
  t.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
}

TEST(IndexingEndToEnd, EveryLineCountedAcrossBlocks) {
  Terminal t;
  OpenViewer(t, 60000, "");
  ASSERT_TRUE(t.waitFor([&] { return t.text(1, 60, 15) == " 60000 : 1 : 1 "; }));
  t.pressKey(VTERM_KEY_END);  // the last full view: the last line on row 24
  ASSERT_TRUE(t.waitFor([&] { return t.text(1, 60, 19) == " 60000 : 59978 : 1 "; }));
  EXPECT_EQ(t.row(24), "line 60000 of the long page");
  EXPECT_EQ(t.row(2), "line 59978 of the long page");
  t.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
}

}  // namespace
