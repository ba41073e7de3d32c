// Whole passes of the reader end to end: the picker over the backdrop, the
// extraction, the viewer, the extract file deleted, the next pass, the banner.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/harness.h"

namespace {

using e2e::Terminal;
namespace fs = std::filesystem;

constexpr int kBanner = 0x0A;   // light green on black
constexpr int kTextRow = 0x17;  // white on blue

// "Atlas" with pages "North", "South", "East", each of three lines.
std::string Document() {
  std::string text = "Atlas\r\nbefore the first page\r\n";
  for (const char* page : {"North", "South", "East"})
    for (int line = 0; line <= 3; ++line)
      text += line == 0 ? std::string("\f ") + page + "\r\n"
                        : std::string(page) + " line " + std::to_string(line) + "\r\n";
  return text;
}

std::map<std::string, std::string> Files() {
  return {{"atlas.txt", Document()}, {"kelvarn.bsv", e2e::SolidBackdrop()}};
}

// The viewer's text rows 2-4 hold the three lines of the page, row 5 is blank.
void ExpectViewerShowsPage(const Terminal& t, const std::string& page) {
  for (int line = 1; line <= 3; ++line) {
    EXPECT_EQ(t.row(line + 1), page + " line " + std::to_string(line)) << t.dump();
    EXPECT_EQ(t.attribute(line + 1, 1), kTextRow);
  }
  EXPECT_EQ(t.row(5), "");
  EXPECT_EQ(t.row(1), std::string(59, ' ') + " 3 : 1 : 1");
}

// Back in the picker after a viewing: a fresh backdrop, nothing marked, the
// extract file gone.
void ExpectFreshPicker(Terminal& t) {
  ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));
  ASSERT_TRUE(t.waitIdle());
  EXPECT_EQ(t.text(1, 1, 80), std::string(80, 'x'));
  EXPECT_EQ(t.attribute(24, 1), e2e::kSolidBackdropAttribute);
  for (int r = 3; r <= 5; ++r) EXPECT_EQ(t.text(r, 45, 1), " ") << "mark cell of row " << r;
  EXPECT_FALSE(fs::exists(t.folder() / "tmp.kvr"));
}

TEST(MainLoopEndToEnd, EscAtOnceShowsOnlyTheBanner) {
  Terminal t;
  t.start({"atlas.txt"}, Files());
  ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
  EXPECT_EQ(t.row(1), "Thank you for using Kelvarn Reader!");
  EXPECT_EQ(t.attribute(1, 1), kBanner);
  for (int r = 2; r <= 25; ++r) {
    EXPECT_EQ(t.row(r), "") << "row " << r;
    EXPECT_EQ(t.bg(r, 40), 0) << "row " << r;
  }
  EXPECT_FALSE(fs::exists(t.folder() / "tmp.kvr"));
  EXPECT_TRUE(t.modesRestored());
}

TEST(MainLoopEndToEnd, MarkedPageIsViewedThenThePickerComesBackFresh) {
  Terminal t;
  t.start({"atlas.txt"}, Files());
  ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));
  t.pressKey(VTERM_KEY_DOWN);
  t.pressChar(' ');  // marks "South" and moves to "East"
  ASSERT_TRUE(t.waitIdle());
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitForRow(2, "South line 1"));
  ASSERT_TRUE(t.waitIdle());
  ExpectViewerShowsPage(t, "South");
  EXPECT_EQ(t.row(25), "Atlas");
  EXPECT_TRUE(fs::exists(t.folder() / "tmp.kvr"));

  t.pressKey(VTERM_KEY_ESCAPE);
  ExpectFreshPicker(t);

  // The second pass works like the first: Enter with nothing marked views the
  // current page, which is the first one again.
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitForRow(2, "North line 1"));
  ASSERT_TRUE(t.waitIdle());
  ExpectViewerShowsPage(t, "North");
  t.pressKey(VTERM_KEY_ESCAPE);
  ExpectFreshPicker(t);
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
  EXPECT_TRUE(t.modesRestored());
}

TEST(MainLoopEndToEnd, EnterWithNothingMarkedViewsTheCurrentPage) {
  Terminal t;
  t.start({"atlas.txt"}, Files());
  ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));
  t.pressKey(VTERM_KEY_END);
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitForRow(2, "East line 1"));
  ASSERT_TRUE(t.waitIdle());
  ExpectViewerShowsPage(t, "East");
  t.pressKey(VTERM_KEY_ESCAPE);
  ExpectFreshPicker(t);
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
}

// The same document with LF line ends: the same list, the same page viewed,
// and the extract written with CR LF.
TEST(MainLoopEndToEnd, DocumentWithLfLineEndsReadsAsWithCrLf) {
  std::string lf;
  for (char c : Document())
    if (c != '\r') lf += c;
  Terminal t;
  t.start({"atlas.txt"}, {{"atlas.txt", lf}, {"kelvarn.bsv", e2e::SolidBackdrop()}});
  ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));
  ASSERT_TRUE(t.waitIdle());
  EXPECT_EQ(t.row(25).substr(0, 7), " Atlas ");
  EXPECT_EQ(t.text(3, 46, 6), " North");
  EXPECT_EQ(t.text(4, 46, 6), " South");
  EXPECT_EQ(t.text(5, 46, 6), " East ");
  EXPECT_EQ(t.text(6, 46, 6).find_first_of("NSE"), std::string::npos) << t.dump();
  t.pressKey(VTERM_KEY_DOWN);
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitForRow(2, "South line 1"));
  ASSERT_TRUE(t.waitIdle());
  ExpectViewerShowsPage(t, "South");
  EXPECT_EQ(t.row(25), "Atlas");
  EXPECT_EQ(e2e::ReadFile(t.folder() / "tmp.kvr"),
            "South line 1\r\nSouth line 2\r\nSouth line 3\r\n");
  t.pressKey(VTERM_KEY_ESCAPE);
  ExpectFreshPicker(t);
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
}

// dup.txt and Dup.Txt in one folder: the one typed is scanned, and every
// extraction reads that same file again, not the other one its capitalised
// name also matches.
TEST(MainLoopEndToEnd, TypedNameIsTheDocumentInEveryPass) {
  Terminal t;
  t.start({"dup.txt"}, {{"dup.txt", "Lower\r\n\f lower page\r\nlower line\r\n"},
                        {"Dup.Txt", "Upper\r\n\f upper page\r\nupper line\r\n"},
                        {"kelvarn.bsv", e2e::SolidBackdrop()}});
  ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));
  ASSERT_TRUE(t.waitForText("lower page"));
  for (int pass = 1; pass <= 2; ++pass) {
    t.pressKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(t.waitForRow(2, "lower line")) << "pass " << pass;
    EXPECT_EQ(t.row(25), "Lower");
    t.pressKey(VTERM_KEY_ESCAPE);
    ExpectFreshPicker(t);
  }
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
}

TEST(MainLoopEndToEnd, MissingBackdropStopsWithFileNotFound) {
  Terminal t;
  t.start({"atlas.txt"}, {{"atlas.txt", Document()}});
  ASSERT_TRUE(t.waitForText("File not found in module KVREADER at address"));
  ASSERT_TRUE(t.waitForText("Hit any key to return to system"));
  ASSERT_TRUE(t.waitForKeyWait());
  t.pressChar('k');
  EXPECT_EQ(t.waitExit(), 255);
  EXPECT_TRUE(t.modesRestored());
}

TEST(MainLoopEndToEnd, BackdropRemovedBetweenPassesStopsTheNextPass) {
  Terminal t;
  t.start({"atlas.txt"}, Files());
  ASSERT_TRUE(t.waitForText("<Spacebar>Mark/Clear"));
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitForRow(2, "North line 1"));
  fs::remove(t.folder() / "kelvarn.bsv");
  t.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(t.waitForText("File not found in module KVREADER"));
  ASSERT_TRUE(t.waitForKeyWait());
  t.pressChar('k');
  EXPECT_EQ(t.waitExit(), 255);
  // The viewing was over: the extract file was deleted before the next pass.
  EXPECT_FALSE(fs::exists(t.folder() / "tmp.kvr"));
  EXPECT_TRUE(t.modesRestored());
}

}  // namespace
