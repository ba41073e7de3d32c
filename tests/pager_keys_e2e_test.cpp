// The keys beside the first ones end to end: q in both screens, ] and [ over
// marked pages of different lengths, a number before g typed ahead with
// other keys, and F1's key help over each screen, which the next key takes
// away leaving every cell as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness.h"
#include "tests/paged_documents.h"

namespace {

using e2e::Terminal;
namespace fs = std::filesystem;

constexpr char kBanner[] = "Thank you for using Kelvarn Reader!";

std::vector<std::string> PageLines(int page, int count) {
  std::vector<std::string> lines;
  for (int n = 1; n <= count; ++n)
    lines.push_back("page " + std::to_string(page) + " line " + std::to_string(n));
  return lines;
}

// Pages of 30, 7, 5 and 65 lines.
std::string FourPages() {
  return e2e::Paged({PageLines(1, 30), PageLines(2, 7), PageLines(3, 5), PageLines(4, 65)});
}

void Start(Terminal& t) {
  t.start({"notes.txt"}, {{"notes.txt", FourPages()}, {"kelvarn.bsv", e2e::SolidBackdrop()}});
  ASSERT_TRUE(e2e::WaitForPicker(t));
}

// Marks pages 1, 3 and 4 (Space marks and moves down) and opens the viewer
// on their 100 lines.
void ViewThreePages(Terminal& t) {
  Start(t);
  t.press(" ");
  t.pressKey(VTERM_KEY_DOWN);
  t.press("  ");
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitFor([&] { return t.text(1, 60, 13) == " 100 : 1 : 1 "; }));
  ASSERT_TRUE(t.waitIdle());
}

testing::AssertionResult WaitForTop(Terminal& t, int top, const std::string& row2) {
  const std::string field = " 100 : " + std::to_string(top) + " : 1 ";
  return t.waitFor([&] { return t.text(1, 60, int(field.size())) == field && t.row(2) == row2; });
}

// Every cell's text and attribute.
std::vector<std::pair<std::string, int>> Cells(const Terminal& t) {
  std::vector<std::pair<std::string, int>> cells;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) cells.emplace_back(t.text(r, c, 1), t.attribute(r, c));
  return cells;
}

TEST(PagerKeysEndToEnd, QLeavesTheViewerThenTheReader) {
  Terminal t;
  ViewThreePages(t);
  t.pressChar('q');
  ASSERT_TRUE(e2e::WaitForPicker(t));
  EXPECT_FALSE(fs::exists(t.folder() / e2e::kExtract));
  t.pressChar('q');
  EXPECT_EQ(t.waitExit(), 0);
  EXPECT_EQ(t.row(1), kBanner);
  EXPECT_TRUE(t.modesRestored());
}

TEST(PagerKeysEndToEnd, BracketsGoFromMarkedPageToMarkedPage) {
  Terminal t;
  ViewThreePages(t);
  EXPECT_EQ(t.row(2), "page 1 line 1");
  const struct {
    char key;
    int top;
    std::string row2;
  } steps[] = {
      {']', 31, "page 3 line 1"}, {']', 36, "page 4 line 1"}, {']', 36, "page 4 line 1"},
      {'[', 31, "page 3 line 1"}, {'[', 1, "page 1 line 1"},  {'[', 1, "page 1 line 1"},
  };
  for (const auto& step : steps) {
    t.pressChar(step.key);
    ASSERT_TRUE(t.waitIdle()) << step.key;
    ASSERT_TRUE(WaitForTop(t, step.top, step.row2)) << step.key << " to " << step.top;
  }
  // A page's first line follows the last line of the marked page before it.
  t.press("35g");
  ASSERT_TRUE(WaitForTop(t, 35, "page 3 line 5"));
  EXPECT_EQ(t.row(3), "page 4 line 1");
  t.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(e2e::WaitForPicker(t));
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
}

TEST(PagerKeysEndToEnd, KeysTypedAheadActInOrder) {
  Terminal t;
  ViewThreePages(t);
  // A number, g, and the keys after it in one write.
  t.press("50gjj");
  ASSERT_TRUE(WaitForTop(t, 52, "page 4 line 17"));
  // While typed the number stands on row 1; Esc forgets it and stays.
  t.press("7");
  ASSERT_TRUE(t.waitForRow(1, "7" + std::string(58, ' ') + " 100 : 52 : 1"));
  EXPECT_EQ(t.attribute(1, 1), 0x30);  // black on cyan
  t.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.waitForRow(1, std::string(59, ' ') + " 100 : 52 : 1"));
  EXPECT_EQ(t.attribute(1, 1), 0x10);  // black on blue, as prepared
  // F1, the key that closes it and the keys after that.
  t.pressKey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)));
  t.press("xk))");
  ASSERT_TRUE(t.waitFor([&] { return t.text(1, 60, 15) == " 100 : 51 : 81 "; }));
  t.pressChar('q');
  ASSERT_TRUE(e2e::WaitForPicker(t));
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
}

TEST(PagerKeysEndToEnd, F1OverEachScreenAndBackToTheSameCells) {
  Terminal t;
  Start(t);
  t.pressKey(VTERM_KEY_DOWN);
  t.press(" ");
  ASSERT_TRUE(t.waitIdle());
  const auto list = Cells(t);
  const std::string status = t.row(25);
  t.pressKey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)));
  ASSERT_TRUE(t.waitForText("Keys of the page list"));
  EXPECT_TRUE(t.waitForText("Esc, q"));
  EXPECT_EQ(t.row(25), status);  // the status row stays
  t.pressChar('x');
  ASSERT_TRUE(t.waitFor([&] { return Cells(t) == list; })) << t.dump();

  // The viewer, after a search that highlights and a move sideways.
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitForText("page 2 line 1"));
  t.press("/line 3\r");
  t.pressKey(VTERM_KEY_RIGHT);
  ASSERT_TRUE(t.waitFor([&] { return t.text(1, 60, 11) == " 7 : 3 : 2 "; }));
  ASSERT_TRUE(t.waitIdle());
  const auto view = Cells(t);
  t.pressKey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)));
  ASSERT_TRUE(t.waitForText("Keys of the viewer"));
  EXPECT_EQ(t.text(1, 60, 11), " 7 : 3 : 2 ");  // row 1 stays
  t.pressKey(VTERM_KEY_DOWN);
  ASSERT_TRUE(t.waitFor([&] { return Cells(t) == view; })) << t.dump();
  ASSERT_TRUE(t.waitIdle());
  EXPECT_EQ(t.text(1, 60, 11), " 7 : 3 : 2 ");  // the Down only closed it
  t.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(e2e::WaitForPicker(t));
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
}

}  // namespace
