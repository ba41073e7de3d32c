// The page picker driven on the cell screen with scripted keys: layout,
// window positions, scrolling, marks, the shared KeyCode range, the leave
// action, and titles that are long or hold control codes.
#include "picker/picker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/error.h"
#include "console/screen.h"
#include "tests/support/fixture.h"
#include "tests/support/scripted_keyboard.h"

namespace picker {
namespace {

using base::Text;
using console::AttributeOf;
using console::Key;
using console::ScanCode;
using console::keys::kDown, console::keys::kEnd, console::keys::kEnter, console::keys::kEsc,
    console::keys::kF2, console::keys::kF3, console::keys::kHome, console::keys::kPgDn,
    console::keys::kPgUp, console::keys::kSpace, console::keys::kUp;
using test::Keys;
using test::Repeat;
using test::operator+;

// The layout and colours the main loop passes.
constexpr Layout kLayout = kReaderLayout;
constexpr int kTop = kLayout.topRow, kBottom = kLayout.bottomRow, kColumn = kLayout.column;
const uint8_t kNormal = AttributeOf(kLayout.normalFg, kLayout.normalBg);
const uint8_t kBar = AttributeOf(kLayout.highlightFg, kLayout.highlightBg);
const uint8_t kMark = AttributeOf(kLayout.markFg, kLayout.normalBg);

constexpr int8_t kUntouched = 7;  // mark table entries the picker must not write

constexpr Key Extended(int scanCode) {
  return Key::Extended(static_cast<ScanCode>(scanCode));
}
constexpr Key Char(char c) {
  return Key::Character(c);
}

// Backdrop cells: a letter per row in its own colours, so any stray write shows.
console::ScreenCell Backdrop(int r, int c) {
  return {static_cast<uint8_t>('a' + (r - 1)), static_cast<uint8_t>(0x20 + c % 8)};
}

std::vector<Text> NumberedTitles(int pages) {
  std::vector<Text> titles;
  for (int p = 1; p <= pages; ++p) titles.push_back("Page " + std::to_string(p));
  return titles;
}

class PickerTest : public test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    screen_ = console::Screen();
    for (int r = 1; r <= console::kRows; ++r)
      for (int c = 1; c <= console::kColumns; ++c) screen_.At(r, c) = Backdrop(r, c);
  }

  // Runs the picker over the titles with the keys. A script that ends in Enter
  // or Esc returns; one that runs out ends the program normally, which leaves
  // the screen as the last key drew it.
  void Run(const std::vector<Text>& pageTitles, const Keys& keys) {
    const bool leaves =
        !keys.empty() && (keys.back() == kEnter || keys.back() == kEsc ||
                          keys.back() == Extended(13) || keys.back() == Extended(27));
    Run(pageTitles, keys, leaves);
  }
  // The same for a script whose last key (an Enter or Esc of the search's
  // prompt) does not leave the list.
  void RunInList(const std::vector<Text>& pageTitles, const Keys& keys) {
    Run(pageTitles, keys, /*leaves=*/false);
  }
  void Run(const std::vector<Text>& pageTitles, const Keys& keys, bool leaves) {
    titles_.Clear();
    for (const Text& title : pageTitles) titles_.Add(title);
    // An entry past the last page too, which must stay as it is.
    marks_.assign(pageTitles.size() + 2, kUntouched);
    pages_ = static_cast<int>(pageTitles.size());
    longest_ = 0;
    for (const Text& t : pageTitles)
      longest_ = std::max(longest_, std::min(static_cast<int>(t.size()), 31));
    exitKey_ = -99;
    markedCount_ = -99;
    test::ScriptedKeyboard keyboard(keys);
    Result result{exitKey_, markedCount_};
    auto call = [&] {
      PagePicker(screen_, kLayout, documentTitle_, pages_, titles_, marks_, keyboard, result,
                 encoding_);
    };
    if (leaves) {
      call();
    } else {
      EXPECT_THROW(call(), base::NormalEnd);
    }
    exitKey_ = result.exitKey;
    markedCount_ = result.markedCount;
  }

  std::string Cells(int r, int c, int n) const {
    std::string text;
    for (int i = 0; i < n; ++i) text += static_cast<char>(screen_.At(r, c + i).character);
    return text;
  }
  bool AllAttributes(int r, int c, int n, uint8_t attribute) const {
    for (int i = 0; i < n; ++i)
      if (screen_.At(r, c + i).attribute != attribute) return false;
    return true;
  }

  // The row text of page p as it should show: blank, title cut to 31, padding, blank.
  std::string ExpectedRowText(int p) const {
    std::string title(titles_[p].substr(0, 31));
    return " " + title + std::string(longest_ - title.size(), ' ') + " ";
  }

  // Rows kTop..kBottom show pages first.. (rows past the last page the blank
  // interior), the bar on barRow only, and each mark cell as the table says.
  void ExpectWindow(int first, int barRow) const {
    const int width = longest_ + 2;
    for (int r = kTop; r <= kBottom; ++r) {
      SCOPED_TRACE("row " + std::to_string(r));
      const int p = first + (r - kTop);
      if (p > pages_) {
        EXPECT_EQ(Cells(r, kColumn - 1, width + 2), std::string(width + 2, ' '));
        EXPECT_TRUE(AllAttributes(r, kColumn - 1, width + 2, kNormal));
        continue;
      }
      EXPECT_EQ(Cells(r, kColumn, width), ExpectedRowText(p));
      EXPECT_TRUE(AllAttributes(r, kColumn, width, r == barRow ? kBar : kNormal));
      ExpectMarkCell(r, marks_[p] != 0);
    }
  }
  void ExpectMarkCell(int r, bool marked) const {
    const console::ScreenCell cell = screen_.At(r, kColumn - 1);
    EXPECT_EQ(cell.character, marked ? 16 : 32) << "mark cell of row " << r;
    EXPECT_EQ(cell.attribute, marked ? kMark : kNormal) << "mark cell of row " << r;
  }
  // The cells outside row 25 and the frame's rectangle still show the backdrop.
  void ExpectBackdropKept() const {
    const int right = kColumn + longest_ + 3;
    int changed = 0;
    for (int r = 1; r <= 24; ++r)
      for (int c = 1; c <= console::kColumns; ++c) {
        const bool inFrame = r >= kTop - 1 && r <= kBottom + 1 && c >= kColumn - 2 && c <= right;
        if (!inFrame && !(screen_.At(r, c) == Backdrop(r, c))) ++changed;
      }
    EXPECT_EQ(changed, 0) << "cells outside the frame were written";
  }
  int MarkedPages() const {
    int n = 0;
    for (int p = 1; p <= pages_; ++p) n += marks_[p] == -1;
    return n;
  }

  // The cells of n columns from (r, c).
  std::vector<console::CellCharacter> CellsAt(int r, int c, int n) const {
    std::vector<console::CellCharacter> cells;
    for (int i = 0; i < n; ++i) cells.push_back(screen_.At(r, c + i).character);
    return cells;
  }

  console::Screen screen_;
  std::string documentTitle_ = "Test Doc";
  document::Encoding encoding_ = document::Encoding::kCodePage437;
  document::TitleTable titles_;
  document::MarkTable marks_;
  int pages_ = 0;
  int16_t exitKey_ = 0;
  int markedCount_ = 0;
  int longest_ = 0;
};

TEST_F(PickerTest, FivePagesLayout) {
  Run(NumberedTitles(5), {});
  ASSERT_EQ(longest_, 6);
  const int left = kColumn - 2, right = kColumn + longest_ + 3;  // columns 44 and 55
  const int inside = longest_ + 4;

  EXPECT_EQ(Cells(kTop - 1, left, inside + 2),
            "\xDA" + std::string(inside, '\xC4') + "\xBF");  // 218, 196..., 191
  EXPECT_EQ(Cells(kBottom + 1, left, inside + 2),
            "\xC0" + std::string(inside, '\xC4') + "\xD9");  // 192, 196..., 217
  EXPECT_TRUE(AllAttributes(kTop - 1, left, inside + 2, kNormal));
  EXPECT_TRUE(AllAttributes(kBottom + 1, left, inside + 2, kNormal));
  for (int r = kTop; r <= kBottom; ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    EXPECT_EQ(screen_.At(r, left).character, 179);
    EXPECT_EQ(screen_.At(r, right).character, 179);
    EXPECT_EQ(screen_.At(r, right - 1).character, 32);  // the spare interior column
    EXPECT_EQ(screen_.At(r, left).attribute, kNormal);
    EXPECT_EQ(screen_.At(r, right).attribute, kNormal);
    EXPECT_EQ(screen_.At(r, right - 1).attribute, kNormal);
  }
  ExpectWindow(1, kTop);
  EXPECT_EQ(Cells(kTop, kColumn, longest_ + 2), " Page 1 ");

  // Status line: column 1 blank, the title, the key help with its arrows, blanks to column 80.
  const std::string help = "   <Home, End, \x19, \x18><Spacebar>Mark/Clear";
  ASSERT_EQ(help.size(), 40u);
  const std::string expected = " Test Doc" + help;
  EXPECT_EQ(Cells(25, 1, 80), expected + std::string(80 - expected.size(), ' '));
  EXPECT_TRUE(AllAttributes(25, 1, 80, kNormal));

  ExpectBackdropKept();
  for (int p = 1; p <= 5; ++p) EXPECT_EQ(marks_[p], 0) << "page " << p;
  EXPECT_EQ(marks_[0], kUntouched);
  EXPECT_EQ(marks_[6], kUntouched);
  EXPECT_EQ(markedCount_, 0);
}

TEST_F(PickerTest, MarksFromAnEarlierCallAreCleared) {
  Run(NumberedTitles(5), {kF2, kEnter});
  ASSERT_EQ(markedCount_, 5);
  // A second call on the same mark table starts with nothing marked.
  Run(NumberedTitles(5), {});
  EXPECT_EQ(MarkedPages(), 0);
  ExpectWindow(1, kTop);
}

// Where the window stands after a key script: the first page shown and the bar's row.
struct WindowCase {
  const char* name;
  int pages;
  Keys keys;
  int firstShown;
  int barRow;
};

class PickerWindowTest : public PickerTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(PickerWindowTest, ShowsTheExpectedPagesAndBar) {
  const WindowCase& c = GetParam();
  Run(NumberedTitles(c.pages), c.keys);
  ExpectWindow(c.firstShown, c.barRow);
  ExpectBackdropKept();
}

INSTANTIATE_TEST_SUITE_P(
    Moves, PickerWindowTest,
    ::testing::Values(
        WindowCase{"OnePageAtStart", 1, {}, 1, 3},
        WindowCase{"OnePageUpDownHomeEnd", 1, {kUp, kDown, kHome, kEnd}, 1, 3},
        WindowCase{"FivePagesEnd", 5, {kEnd}, 1, 7},
        WindowCase{"FivePagesDownOnTheLastPage", 5, Repeat(kDown, 9), 1, 7},
        WindowCase{"FivePagesEndThenHome", 5, {kEnd, kHome}, 1, 3},
        WindowCase{"TwentyPagesEnd", 20, {kEnd}, 1, 22},
        WindowCase{"TwentyPagesDownPastTheEnd", 20, Repeat(kDown, 25), 1, 22},
        WindowCase{"FiftyDownToRow22", 50, Repeat(kDown, 19), 1, 22},
        WindowCase{"FiftyDownOnRow22Scrolls", 50, Repeat(kDown, 20), 2, 22},
        WindowCase{"FiftyDownScrollsAgain", 50, Repeat(kDown, 25), 7, 22},
        WindowCase{"FiftyEnd", 50, {kEnd}, 31, 22},
        WindowCase{"FiftyEndUpToRow3", 50, Keys{kEnd} + Repeat(kUp, 19), 31, 3},
        WindowCase{"FiftyUpOnRow3ScrollsBack", 50, Keys{kEnd} + Repeat(kUp, 20), 30, 3},
        WindowCase{"FiftyEndThenHome", 50, {kEnd, kHome}, 1, 3},
        WindowCase{"FiftyScrolledThenHome", 50, Repeat(kDown, 30) + Keys{kHome}, 1, 3},
        WindowCase{"FiftyUpOnTheFirstPage", 50, Repeat(kUp, 3), 1, 3},
        WindowCase{"FiftyEndDownOnTheLastPage", 50, {kEnd, kDown}, 31, 22},
        WindowCase{"FiftyEndFromMidWindow", 50, Repeat(kDown, 5) + Keys{kEnd}, 31, 22},
        WindowCase{"SpaceMovesDown", 50, Repeat(kSpace, 4), 1, 7},
        WindowCase{"AltDMovesDown", 50, Repeat(Extended(32), 4), 1, 7},
        WindowCase{"HundredEnd", 100, {kEnd}, 81, 22},
        WindowCase{"HundredAndOneEnd", 101, {kEnd}, 82, 22},
        WindowCase{"HundredAndOneDownsToTheLast", 101, Repeat(kDown, 105), 82, 22},
        WindowCase{"HundredAndFiftyEnd", 150, {kEnd}, 131, 22},
        WindowCase{"HundredAndFiftyPgDnsToTheLast", 150, Repeat(kPgDn, 8), 131, 22},
        WindowCase{"HundredAndFiftyEndThenUps", 150, Keys{kEnd} + Repeat(kUp, 40), 110, 3},
        WindowCase{"HundredAndFiftyEndThenHome", 150, {kEnd, kHome}, 1, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PickerTest, MoveWithoutScrollChangesOnlyTheTwoBarRows) {
  // A run of five Downs against one of four: the bar's old and new row texts differ, nothing else.
  Run(NumberedTitles(50), Repeat(kDown, 4));
  const auto before = screen_.State().cells;
  Run(NumberedTitles(50), Repeat(kDown, 5));
  for (int r = 1; r <= console::kRows; ++r)
    for (int c = 1; c <= console::kColumns; ++c) {
      const bool differs = !(screen_.At(r, c) == before[(r - 1) * console::kColumns + c - 1]);
      const bool barRows = (r == 7 || r == 8) && c >= kColumn && c < kColumn + longest_ + 2;
      EXPECT_EQ(differs, barRows) << "row " << r << " column " << c;
    }
}

TEST_F(PickerTest, SpaceTogglesAndOnTheLastPageOnlyToggles) {
  Run(NumberedTitles(1), {kSpace});
  EXPECT_EQ(marks_[1], -1);
  EXPECT_EQ(markedCount_, 1);
  ExpectWindow(1, 3);
  Run(NumberedTitles(1), {kSpace, kSpace});
  EXPECT_EQ(marks_[1], 0);
  EXPECT_EQ(markedCount_, 0);
  ExpectWindow(1, 3);
  // Two pages: page 1 marked, the bar on page 2 with its blank mark cell.
  Run(NumberedTitles(2), {kSpace});
  EXPECT_EQ(marks_[1], -1);
  EXPECT_EQ(marks_[2], 0);
  ExpectWindow(1, 4);
}

TEST_F(PickerTest, MarksSurviveScrolling) {
  // Page 1 marked, scrolled out of the window (row 3 then shows unmarked page 2) and back.
  Run(NumberedTitles(50), std::vector{kSpace} + Repeat(kDown, 19));
  EXPECT_EQ(Cells(kTop, kColumn, longest_ + 2), ExpectedRowText(2));
  ExpectMarkCell(kTop, false);
  ExpectWindow(2, 22);
  Run(NumberedTitles(50), std::vector{kSpace} + Repeat(kDown, 19) + Repeat(kUp, 20));
  ExpectWindow(1, 3);
  ExpectMarkCell(kTop, true);
  EXPECT_EQ(markedCount_, 1);
  // A scroll up redraws every mark cell: page 31, marked, moves from row 3 to row 4.
  Run(NumberedTitles(50), Keys{kEnd} + Repeat(kUp, 19) + std::vector{kSpace, kUp, kUp});
  ExpectWindow(30, 3);
  ExpectMarkCell(3, false);
  ExpectMarkCell(4, true);
  // And a scroll down: page 21, marked, moves from row 22 to row 21.
  Run(NumberedTitles(50), Repeat(kDown, 20) + std::vector{kSpace, kUp});
  ExpectWindow(3, 21);
  ExpectMarkCell(21, true);
  ExpectMarkCell(22, false);
  Run(NumberedTitles(50), Repeat(kDown, 20) + std::vector{kSpace, kUp, kDown, kDown});
  ExpectWindow(4, 22);
  ExpectMarkCell(20, true);
  ExpectMarkCell(21, false);
  // End and Home redraw the mark cells from the table too.
  Run(NumberedTitles(50), Repeat(kSpace, 2) + std::vector{kEnd, kHome});
  ExpectWindow(1, 3);
  ExpectMarkCell(3, true);
  ExpectMarkCell(4, true);
  ExpectMarkCell(5, false);
}

TEST_F(PickerTest, MarkAllWhileScrolledMarksPagesOutsideTheWindow) {
  // Pages 21-40 shown, F2: the shown rows get the symbol at once.
  Run(NumberedTitles(50), Repeat(kDown, 39) + Keys{kF2});
  EXPECT_EQ(markedCount_, 50);
  EXPECT_EQ(MarkedPages(), 50);
  for (int r = kTop; r <= kBottom; ++r) ExpectMarkCell(r, true);
  ExpectWindow(21, 22);
  // Pages scrolled in afterwards show theirs as they are drawn.
  Run(NumberedTitles(50), Repeat(kDown, 39) + std::vector{kF2, kDown, kDown, kEnd});
  ExpectWindow(31, 22);
  for (int r = kTop; r <= kBottom; ++r) ExpectMarkCell(r, true);
  Run(NumberedTitles(50), Repeat(kDown, 39) + std::vector{kF2, kHome});
  for (int r = kTop; r <= kBottom; ++r) ExpectMarkCell(r, true);
}

// Past page 100 the pages are marked as any other: the last one with
// Space, all of them with F2, and F3 clears them all.
TEST_F(PickerTest, PagesPastTheHundredthAreMarked) {
  for (int pages : {100, 101, 150}) {
    SCOPED_TRACE(pages);
    SetUp();
    Run(NumberedTitles(pages), {kEnd, kSpace, kUp, kUp, kSpace, kEnter});
    EXPECT_EQ(markedCount_, 2);
    EXPECT_EQ(marks_[pages], -1);
    EXPECT_EQ(marks_[pages - 2], -1);
    EXPECT_EQ(MarkedPages(), 2);
    EXPECT_EQ(marks_[pages + 1], kUntouched);
    ExpectWindow(pages - 19, 0);  // the last 20 pages, the bar gone

    SetUp();
    Run(NumberedTitles(pages), {kF2, kEnd, kEnter});
    EXPECT_EQ(markedCount_, pages);
    EXPECT_EQ(MarkedPages(), pages);
    for (int r = kTop; r <= kBottom; ++r) ExpectMarkCell(r, true);
    EXPECT_EQ(marks_[0], kUntouched);
    EXPECT_EQ(marks_[pages + 1], kUntouched);

    SetUp();
    Run(NumberedTitles(pages), {kEnd, kF2, kF3, kHome});
    EXPECT_EQ(markedCount_, 0);
    EXPECT_EQ(MarkedPages(), 0);
    ExpectWindow(1, kTop);
  }
}

TEST_F(PickerTest, MarkAllThenClearAll) {
  Run(NumberedTitles(5), {kF2});
  EXPECT_EQ(markedCount_, 5);
  for (int r = 3; r <= 7; ++r) ExpectMarkCell(r, true);
  for (int r = 8; r <= 22; ++r) ExpectMarkCell(r, false);  // rows below page 5 stay blank
  ExpectWindow(1, 3);
  EXPECT_EQ(marks_[6], kUntouched);

  Run(NumberedTitles(5), {kF2, kF3});
  EXPECT_EQ(markedCount_, 0);
  EXPECT_EQ(MarkedPages(), 0);
  for (int p = 1; p <= 5; ++p) EXPECT_EQ(marks_[p], 0);
  for (int r = 3; r <= 22; ++r) ExpectMarkCell(r, false);
  ExpectWindow(1, 3);
  ExpectBackdropKept();
}

TEST_F(PickerTest, LeaveAction) {
  struct Case {
    const char* name;
    Keys keys;
    int16_t exitKey;
    std::vector<int> marked;
    int barRow;         // the row the bar was on, shown without it after the return
    bool barMarkShown;  // whether that row's mark cell shows the symbol
  };
  const Case cases[] = {
      {"EnterWithNothingMarkedMarksTheCurrentPage", {kDown, kDown, kEnter}, 13, {3}, 5, false},
      {"EnterRightAfterClearAll", {kF2, kDown, kF3, kEnter}, 13, {2}, 4, false},
      {"EnterKeepsTheMarks", {kSpace, kDown, kSpace, kEnter}, 13, {1, 3}, 6, false},
      {"EscWithNothingMarked", {kEsc}, 27, {1}, 3, false},
      {"EscAfterMarkAll", {kF2, kEsc}, 27, {1, 2, 3, 4, 5}, 3, true},
      {"ExtendedScanCode13IsEnter", {kDown, Extended(13)}, 13, {2}, 4, false},
      {"ExtendedScanCode27IsEsc", {Extended(27)}, 27, {1}, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run(NumberedTitles(5), c.keys);
    EXPECT_EQ(exitKey_, c.exitKey);
    EXPECT_EQ(markedCount_, static_cast<int>(c.marked.size()));
    std::vector<int> marked;
    for (int p = 1; p <= 5; ++p)
      if (marks_[p] != 0) marked.push_back(p);
    EXPECT_EQ(marked, c.marked);
    EXPECT_EQ(marks_[6], kUntouched);
    EXPECT_EQ(marks_[0], kUntouched);
    // The bar is gone; the current page's mark, set on the way out, is not drawn.
    for (int r = kTop; r <= kBottom; ++r)
      EXPECT_TRUE(AllAttributes(r, kColumn, longest_ + 2, kNormal)) << "row " << r;
    ExpectMarkCell(c.barRow, c.barMarkShown);
    EXPECT_EQ(screen_.State().foreground, kColorsOnReturn.foreground);
    EXPECT_EQ(screen_.State().background, kColorsOnReturn.background);
  }
}

TEST_F(PickerTest, ExitKeyHoldsTheLastKeyCode) {
  Run(NumberedTitles(5), {kDown, Char('x')});
  EXPECT_EQ(exitKey_, 'x');
  Run(NumberedTitles(5), {Char('x'), kDown});
  EXPECT_EQ(exitKey_, 80);
}

// Keys of the shared KeyCode range give exactly the screen and marks of the
// keys whose codes they equal.
struct AliasCase {
  const char* name;
  Keys keys;
  Keys sameAs;
};

class PickerAliasTest : public PickerTest, public ::testing::WithParamInterface<AliasCase> {};

TEST_P(PickerAliasTest, ActsLikeTheKeyWithTheSameCode) {
  const AliasCase& c = GetParam();
  Run(NumberedTitles(50), c.sameAs);
  const auto expectedCells = screen_.State().cells;
  const auto expectedMarks = marks_;
  const int expectedCount = markedCount_;
  const int16_t expectedExit = exitKey_;
  SetUp();
  Run(NumberedTitles(50), c.keys);
  EXPECT_TRUE(screen_.State().cells == expectedCells);
  EXPECT_EQ(marks_, expectedMarks);
  EXPECT_EQ(markedCount_, expectedCount);
  EXPECT_EQ(exitKey_, expectedExit);
}

const Keys kSomewhere = Repeat(kDown, 22) + Repeat(kUp, 3);  // scrolled, mid-window

INSTANTIATE_TEST_SUITE_P(
    KeyCodes, PickerAliasTest,
    ::testing::Values(
        AliasCase{"CapitalH", kSomewhere + Repeat(Char('H'), 20), kSomewhere + Repeat(kUp, 20)},
        AliasCase{"CapitalP", kSomewhere + Repeat(Char('P'), 20), kSomewhere + Repeat(kDown, 20)},
        AliasCase{"CapitalG", kSomewhere + Keys{Char('G')}, kSomewhere + Keys{kHome}},
        AliasCase{"CapitalO", kSomewhere + Keys{Char('O')}, kSomewhere + Keys{kEnd}},
        AliasCase{"LessThan", kSomewhere + Keys{Char('<')}, kSomewhere + Keys{kF2}},
        AliasCase{"Equals", kSomewhere + Keys{Char('<'), Char('=')}, kSomewhere + Keys{kF2, kF3}},
        AliasCase{"AltD", kSomewhere + Repeat(Extended(32), 3), kSomewhere + Repeat(kSpace, 3)}),
    [](const auto& info) { return std::string(info.param.name); });

// The KeyCodes of the keys added to the page list's own table: PgUp (73, as
// capital I), PgDn (81, as capital Q), the character / (47, as Alt+V), the
// character n (110, as an extended key of that scan code), the character N
// (78, as the extended key of the keypad's plus), F1 (59, as the semicolon)
// and the character q (113, as Alt+F10).
constexpr int kAddedKeyCodes[] = {47, 59, 73, 78, 81, 110, 113};

// Characters and extended keys share one range of KeyCodes: for every code
// but those of the added keys, the character and the extended key leave the
// same screen, marks and exit key.
TEST_F(PickerTest, EveryCharacterActsLikeTheExtendedKeyOfItsCode) {
  for (int code = 0; code < 256; ++code) {
    if (std::ranges::find(kAddedKeyCodes, code) != std::end(kAddedKeyCodes)) continue;
    SCOPED_TRACE(code);
    const Keys keys = kSomewhere + Keys{kSpace, kUp};
    SetUp();
    Run(NumberedTitles(50), keys + Keys{Char(static_cast<char>(code)), kEnter});
    const auto cells = screen_.State().cells;
    const auto marks = marks_;
    const int16_t exitKey = exitKey_;
    SetUp();
    Run(NumberedTitles(50), keys + Keys{Extended(code), kEnter});
    EXPECT_TRUE(screen_.State().cells == cells);
    EXPECT_EQ(marks_, marks);
    EXPECT_EQ(exitKey_, exitKey);
  }
}

// Each added key is the key named: the other key of its KeyCode does
// nothing, though its KeyCode is stored as every key's is.
TEST_F(PickerTest, TheAddedKeysAreNotTheOtherKeyOfTheirCode) {
  // Bar on page 20, and a search for "Page 3" done (bar on page 30), so that n has one to repeat.
  const Keys before = kSomewhere + Keys{Char('/')} + test::Typed("Page 3") + Keys{kEnter};
  struct Case {
    const char* what;
    Key key;
    Key twin;
    bool leaves = false;
  } cases[] = {{"PgUp, not capital I", console::keys::kPgUp, Char('I')},
               {"PgDn, not capital Q", console::keys::kPgDn, Char('Q')},
               {"/, not Alt+V", Char('/'), Extended(47)},
               {"n, not the scan code 110", Char('n'), Extended(110)},
               {"N, not the keypad's plus", Char('N'), Extended(78)},
               {"F1, not the semicolon", Extended(59), Char(';')},
               {"q, not Alt+F10", Char('q'), Extended(113), /*leaves=*/true}};
  ASSERT_EQ(std::size(cases), std::size(kAddedKeyCodes));
  RunInList(NumberedTitles(50), before);
  const auto unchanged = screen_.State().cells;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Run(NumberedTitles(50), before + Keys{c.twin});
    EXPECT_TRUE(screen_.State().cells == unchanged) << "the other key of the code acted";
    EXPECT_EQ(exitKey_, c.twin.Code());
    SetUp();
    Run(NumberedTitles(50), before + Keys{c.key}, c.leaves);
    EXPECT_FALSE(screen_.State().cells == unchanged) << "the key did nothing";
    // q leaves with the KeyCode of Esc.
    EXPECT_EQ(exitKey_, c.leaves ? KeyCode(kEsc) : c.key.Code());
  }
}

TEST_F(PickerTest, QLeavesAsEscDoes) {
  for (const Keys& keys : {kSomewhere, kSomewhere + Keys{kSpace, kSpace, kF3}}) {
    SetUp();
    Run(NumberedTitles(50), keys + Keys{kEsc});
    const auto cells = screen_.State().cells;
    const auto marks = marks_;
    const int16_t marked = markedCount_;
    SetUp();
    Run(NumberedTitles(50), keys + Keys{Char('q')}, /*leaves=*/true);
    EXPECT_TRUE(screen_.State().cells == cells);
    EXPECT_EQ(marks_, marks);
    EXPECT_EQ(markedCount_, marked);
    EXPECT_EQ(exitKey_, KeyCode(kEsc));
    EXPECT_EQ(screen_.State().foreground, kColorsOnReturn.foreground);
    EXPECT_EQ(screen_.State().background, kColorsOnReturn.background);
  }
}

TEST_F(PickerTest, F1ShowsTheKeysOverTheFrameRowsAndAnyKeyPutsTheScreenBack) {
  const Key f1 = Key::Extended(ScanCode::kF1);
  const Keys keys = kSomewhere + Keys{kSpace};  // scrolled, a page marked
  Run(NumberedTitles(50), keys);
  const console::ScreenState before = screen_.State();
  // While it shows: only the rows of the frame, in the list's colours.
  SetUp();
  Run(NumberedTitles(50), keys + Keys{f1});
  int differing = 0, shownRows = 0;
  for (int r = 1; r <= console::kRows; ++r) {
    const std::string row = Cells(r, 1, console::kColumns);
    shownRows += row.find("Keys of the page list") != std::string::npos ||
                 row.find("Esc, q") != std::string::npos ||
                 row.find("Any key closes this help.") != std::string::npos;
    for (int c = 1; c <= console::kColumns; ++c) {
      if (screen_.At(r, c) == before.cells[(r - 1) * console::kColumns + c - 1]) continue;
      ++differing;
      EXPECT_TRUE(r >= kTop - 1 && r <= kBottom + 1) << "row " << r;
      EXPECT_EQ(screen_.At(r, c).attribute, kNormal) << "row " << r << " column " << c;
    }
  }
  EXPECT_GT(differing, 0);
  EXPECT_EQ(shownRows, 3);
  // The key that closes it does nothing else: the same cells, cursor and
  // colours; the keys after it act as ever.
  for (const Key closing : {kDown, kSpace, kEsc, f1}) {
    SetUp();
    RunInList(NumberedTitles(50), keys + Keys{f1, closing});
    EXPECT_TRUE(screen_.State().cells == before.cells);
    EXPECT_EQ(screen_.State().row, before.row);
    EXPECT_EQ(screen_.State().column, before.column);
    EXPECT_EQ(screen_.State().foreground, before.foreground);
    EXPECT_EQ(screen_.State().background, before.background);
    EXPECT_EQ(markedCount_, 1);
  }
  SetUp();
  Run(NumberedTitles(50), keys + Keys{kDown});
  const auto down = screen_.State().cells;
  SetUp();
  Run(NumberedTitles(50), keys + Keys{f1, kUp, kDown});
  EXPECT_TRUE(screen_.State().cells == down);
}

TEST_F(PickerTest, LowerCaseLettersDoNothing) {
  Run(NumberedTitles(50), kSomewhere);
  const auto expectedCells = screen_.State().cells;
  for (char key : {'h', 'p', 'g', 'o', 'd'}) {
    SCOPED_TRACE(key);
    SetUp();
    Run(NumberedTitles(50), kSomewhere + Repeat(Char(key), 3));
    EXPECT_TRUE(screen_.State().cells == expectedCells);
    EXPECT_EQ(markedCount_, 0);
    EXPECT_EQ(exitKey_, key);
  }
}

// --- The title search and the page keys.

const uint8_t kStatus = kNormal;  // the status line's colours, which the prompt takes

std::vector<Text> OrchardTitles() {
  std::vector<Text> titles = NumberedTitles(50);
  titles[7] = "Apples";                                 // page 8
  titles[32] = "apple cart";                            // page 33
  titles[44] = "Green Apple";                           // page 45
  titles[46] = "An apple a day keeps the doctor away";  // page 47, past what the list shows
  return titles;
}

// The search goes round the list, n forward and N backward, and the bar
// goes to the page found as the Downs (the Ups, above the bar) would take it.
TEST_F(PickerTest, TitleSearchGoesRoundTheListAndBack) {
  struct Step {
    Keys keys;
    Keys moves;  // the moves after the step before's that leave the same screen
  } steps[] = {
      {Keys{Char('/')} + test::Typed("apple") + Keys{kEnter}, Repeat(kDown, 7)},  // page 8
      {{Char('n')}, Repeat(kDown, 25)},  // page 33, across a scroll of the window
      {{Char('n')}, Repeat(kDown, 12)},  // page 45
      {{Char('n')}, Repeat(kDown, 2)},   // page 47: the title is searched whole
      {{Char('n')}, Repeat(kUp, 39)},    // round to page 8, a title above the bar
      {{Char('N')}, Repeat(kDown, 39)},  // backward round to page 47
      {{Char('N')}, Repeat(kUp, 2)},     // page 45
      {{Char('N')}, Repeat(kUp, 12)},    // page 33
      {{Char('N')}, Repeat(kUp, 25)},    // page 8
      {{Char('N')}, Repeat(kDown, 39)},  // round to page 47 again
  };
  Keys keys, moves;
  for (const Step& step : steps) {
    keys = keys + step.keys;
    moves = moves + step.moves;
    SCOPED_TRACE(keys.size());
    SetUp();
    Run(OrchardTitles(), moves);
    const auto byMoves = screen_.State().cells;
    SetUp();
    RunInList(OrchardTitles(), keys);
    EXPECT_TRUE(screen_.State().cells == byMoves);
  }
}

// "Not found" only when no title holds the text: a text only the bar's own
// title holds leaves the bar where it is without a word, both ways.
TEST_F(PickerTest, TitleSearchSaysNotFoundOnlyWhenNoTitleHoldsTheText) {
  Run(OrchardTitles(), Repeat(kDown, 44));
  const auto onPage45 = screen_.State().cells;
  for (const Keys& again : {Keys{}, Keys{Char('n')}, Keys{Char('N')}, Keys{Char('n'), Char('N')}}) {
    SetUp();
    RunInList(OrchardTitles(), Keys{Char('/')} + test::Typed("green") + Keys{kEnter} + again);
    EXPECT_TRUE(screen_.State().cells == onPage45) << again.size();
  }
  // A text no title holds: the bar stays and row 25 says so in the status
  // line's colours until the next key, which acts as ever.
  const Keys search = Repeat(kDown, 25) + Keys{Char('/')} + test::Typed("pear") + Keys{kEnter};
  for (const Keys& again : {Keys{}, Keys{Char('n')}, Keys{Char('N')}}) {
    SetUp();
    RunInList(OrchardTitles(), search + again);
    const std::string message = "Not found: pear";
    EXPECT_EQ(Cells(25, 1, 80), message + std::string(80 - message.size(), ' '));
    EXPECT_TRUE(AllAttributes(25, 1, 80, kStatus));
    ExpectWindow(7, 22);
  }
  SetUp();
  Run(OrchardTitles(), search + Keys{kUp});
  EXPECT_EQ(Cells(25, 1, 9), " Test Doc");
  ExpectWindow(7, 21);
}

// On a long list the search lands where End or Home would, from either end.
TEST_F(PickerTest, TitleSearchRoundALongList) {
  const std::vector<Text> titles = NumberedTitles(100000);
  const Keys findLast = Keys{Char('/')} + test::Typed("Page 100000") + Keys{kEnter};
  Run(titles, {kEnd});
  const auto atTheEnd = screen_.State().cells;
  RunInList(titles, findLast);
  EXPECT_TRUE(screen_.State().cells == atTheEnd);
  RunInList(titles, findLast + Keys{kHome, Char('N')});
  EXPECT_TRUE(screen_.State().cells == atTheEnd);
  Run(titles, {kEnd, kHome});
  const auto atTheStart = screen_.State().cells;
  RunInList(titles, Keys{kEnd, Char('/')} + test::Typed("Page 1") + Keys{kEnter});
  EXPECT_TRUE(screen_.State().cells == atTheStart);
}

TEST_F(PickerTest, TitleSearchKeepsTheCaseRuleAndItsPromptEditsRow25) {
  struct Case {
    const char* text;
    int downs;  // where the bar ends, as Downs from page 1; -1 for not found
  } cases[] = {{"apple", 7},  {"Apple", 7}, {"Green Apple", 44},
               {"GREEN", -1}, {"age 1", 9}, {"ge  1", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SetUp();
    Run(OrchardTitles(), Repeat(kDown, std::max(c.downs, 0)));
    const auto expected = screen_.State().cells;
    SetUp();
    RunInList(OrchardTitles(), Keys{Char('/')} + test::Typed(c.text) + Keys{kEnter});
    if (c.downs >= 0) {
      EXPECT_TRUE(screen_.State().cells == expected);
    } else {
      ExpectWindow(1, kTop);
      EXPECT_EQ(Cells(25, 1, 11), "Not found: ");
    }
  }
  // Mid-prompt: the lead and the text on row 25 in the status line's colours, the cursor after.
  SetUp();
  Run(OrchardTitles(), Keys{Char('/')} + test::Typed("carx") + Keys{console::keys::kBackspace});
  EXPECT_EQ(Cells(25, 1, 80), "/car" + std::string(76, ' '));
  EXPECT_TRUE(AllAttributes(25, 1, 80, kStatus));
  EXPECT_EQ(screen_.State().row, 25);
  EXPECT_EQ(screen_.State().column, 5);
  EXPECT_TRUE(screen_.State().cursorVisible);
  // Esc: the status line drawn again, the bar where it was.
  Run(OrchardTitles(), Repeat(kDown, 3));
  const auto before = screen_.State().cells;
  SetUp();
  RunInList(OrchardTitles(), Repeat(kDown, 3) + Keys{Char('/')} + test::Typed("cart") + Keys{kEsc});
  EXPECT_TRUE(screen_.State().cells == before);
  EXPECT_FALSE(screen_.State().cursorVisible);
  // n before any search does nothing.
  SetUp();
  Run(OrchardTitles(), Repeat(kDown, 3) + Keys{Char('n')});
  EXPECT_TRUE(screen_.State().cells == before);
}

TEST_F(PickerTest, PgUpAndPgDnMoveAWindowAtATimeAndStopAtBothEnds) {
  struct Case {
    const char* what;
    int pages;
    Keys keys;
    Keys same;  // the Ups and Downs that leave the same screen
  } cases[] = {
      {"PgDn", 50, {kPgDn}, Repeat(kDown, 20)},
      {"PgDn twice", 50, {kPgDn, kPgDn}, Repeat(kDown, 40)},
      {"PgDn to the last page", 50, Repeat(kPgDn, 3), Repeat(kDown, 49)},
      {"PgDn on the last page", 50, Repeat(kPgDn, 4), {kEnd}},
      {"PgUp from the last page", 50, {kEnd, kPgUp}, Keys{kEnd} + Repeat(kUp, 20)},
      {"PgUp to the first page", 50, {kEnd, kPgUp, kPgUp, kPgUp}, Keys{kEnd} + Repeat(kUp, 49)},
      {"PgUp on the first page", 50, {kPgUp}, {}},
      {"PgUp from mid-window", 50, kSomewhere + Keys{kPgUp}, kSomewhere + Repeat(kUp, 19)},
      {"PgDn with fewer pages than rows", 5, {kPgDn}, {kEnd}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Run(NumberedTitles(c.pages), c.same);
    const auto expected = screen_.State().cells;
    SetUp();
    Run(NumberedTitles(c.pages), c.keys);
    EXPECT_TRUE(screen_.State().cells == expected);
    EXPECT_EQ(exitKey_, c.keys.back().Code());
  }
  SetUp();
  Run(NumberedTitles(50), Repeat(kPgDn, 3));
  ExpectWindow(31, kBottom);
  SetUp();
  Run(NumberedTitles(50), Repeat(kPgDn, 3) + Repeat(kPgUp, 3));
  ExpectWindow(1, kTop);
}

TEST_F(PickerTest, MarkAllShowsTheSymbolForEmptyAndBlankFirstTitles) {
  Run({"One", "", "Three", " leading blank", "Five"}, {kF2});
  EXPECT_EQ(markedCount_, 5);
  for (int r = 3; r <= 7; ++r) ExpectMarkCell(r, true);
  for (int r = 8; r <= 22; ++r) ExpectMarkCell(r, false);
  // All titles empty: the interior is 4 columns wide and every page still shows its mark.
  SetUp();
  Run({"", "", ""}, {kF2});
  EXPECT_EQ(longest_, 0);
  EXPECT_EQ(Cells(2, 44, 6), "\xDA\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(screen_.At(3, 49).character, 179);
  for (int r = 3; r <= 5; ++r) ExpectMarkCell(r, true);
  ExpectWindow(1, 3);
  ExpectBackdropKept();
}

TEST_F(PickerTest, ControlCodesInTitlesShowAsGlyphs) {
  documentTitle_ = "Doc\f\a";
  Run({"A\fB", "C\nD", "E\rF\x1b", "\tG"}, {kDown});
  ASSERT_EQ(longest_, 4);
  EXPECT_EQ(Cells(3, kColumn, 6), std::string(" A\fB  ", 6));
  EXPECT_EQ(Cells(4, kColumn, 6), std::string(" C\nD  ", 6));
  EXPECT_EQ(Cells(5, kColumn, 6), std::string(" E\rF\x1b ", 6));
  EXPECT_EQ(Cells(6, kColumn, 6), std::string(" \tG   ", 6));
  EXPECT_EQ(Cells(25, 1, 6), std::string(" Doc\f\a", 6));
  EXPECT_EQ(Cells(25, 7, 3), "   ");
  EXPECT_EQ(screen_.State().bells, 0u);
  for (int r = kTop; r <= kBottom; ++r) {
    EXPECT_EQ(screen_.At(r, 44).character, 179) << "row " << r;
    EXPECT_EQ(screen_.At(r, 53).character, 179) << "row " << r;
  }
  EXPECT_EQ(Cells(2, 44, 10), "\xDA" + std::string(8, '\xC4') + "\xBF");
  EXPECT_EQ(Cells(23, 44, 10), "\xC0" + std::string(8, '\xC4') + "\xD9");
  ExpectWindow(1, 4);
  ExpectBackdropKept();  // no clear and no line end reached outside the frame
}

TEST_F(PickerTest, LongTitlesAreCutTo31AndTheFrameEndsByColumn80) {
  const std::string longTitle = "0123456789abcdefghijklmnopqrstuvwxyzABCD";  // 40 characters
  Run({"Short", longTitle, "Also short"}, {kDown});
  ASSERT_EQ(longest_, 31);
  EXPECT_EQ(Cells(4, kColumn, 33), " " + longTitle.substr(0, 31) + " ");
  EXPECT_EQ(screen_.At(2, 80).character, 191);
  EXPECT_EQ(screen_.At(23, 80).character, 217);
  for (int r = kTop; r <= kBottom; ++r) EXPECT_EQ(screen_.At(r, 80).character, 179);
  ExpectWindow(1, 4);
  ExpectBackdropKept();  // in particular row 24 and row 1: nothing scrolled
  // The title table itself is not shortened.
  EXPECT_EQ(titles_[2], longTitle);
}

TEST_F(PickerTest, LongDocumentTitleIsCutTo39) {
  const std::string title = std::string(45, 'T') + "VWXYZ";  // 50 characters
  documentTitle_ = title;
  Run(NumberedTitles(3), {});
  const std::string help = "   <Home, End, \x19, \x18><Spacebar>Mark/Clear";
  EXPECT_EQ(Cells(25, 1, 80), " " + title.substr(0, 39) + help);
  EXPECT_TRUE(AllAttributes(25, 1, 80, kNormal));
  ExpectBackdropKept();
}

// The cells a UTF-8 text shows.
std::vector<console::CellCharacter> Utf8Cells(std::string_view text,
                                              console::ClusterTable& clusters) {
  std::vector<console::CellCharacter> cells;
  document::CellsOf(text, document::Encoding::kUtf8, clusters, cells);
  return cells;
}

// A UTF-8 document's titles count columns: L, the row texts, the cut at 31
// and the document title's at 39, which never split a wide character or a
// cluster; a character that code page 437 has shows as its code, any other
// as itself, a wide one in two cells, and a byte that is not UTF-8 as its
// own glyph.
TEST_F(PickerTest, Utf8TitlesAreCountedAndCutInColumns) {
  encoding_ = document::Encoding::kUtf8;
  const std::string cafe = "Cafe\xCC\x81";  // 4 columns, the acute on the e
  // 20 times ü 中, 60 columns: cut after the 21st ü, at 31 columns.
  std::string accented;
  for (int i = 0; i < 20; ++i) accented += "\xC3\xBC\xE4\xB8\xAD";
  const std::string invalid = "caf\xE9";  // a code page 437 byte: 4 columns
  // ab and 20 CJK characters: the 15th of them would end in column 32.
  std::string cjk = "ab";
  for (int i = 0; i < 20; ++i) cjk += "\xE4\xB8\xAD";
  documentTitle_.clear();
  for (int i = 0; i < 45; ++i) documentTitle_ += "\xD0\xB6";  // 45 Cyrillic zhe
  Run({cafe, accented, invalid, cjk}, {kDown});
  const int width = 31 + 2;
  auto row = [&](std::string_view shownTitle, int columns) {
    std::vector<console::CellCharacter> cells{' '};
    for (auto c : Utf8Cells(shownTitle, screen_.Clusters())) cells.push_back(c);
    cells.insert(cells.end(), size_t(31 - columns + 1), ' ');
    return cells;
  };
  EXPECT_EQ(CellsAt(3, kColumn, width), row(cafe, 4));
  EXPECT_EQ(screen_.At(3, kColumn + 4).character, screen_.Clusters().CellOf(U"e\u0301"));
  EXPECT_EQ(CellsAt(4, kColumn, width), row(accented.substr(0, 10 * 5 + 2), 31));
  EXPECT_EQ(screen_.At(4, kColumn + 2).character, console::kBeyondCodePage + 0x4E2D);
  EXPECT_EQ(screen_.At(4, kColumn + 3).character, console::kContinuation);
  EXPECT_EQ(CellsAt(5, kColumn, width), row(invalid, 4));
  EXPECT_EQ(screen_.At(5, kColumn + 4).character, 0xE9u);
  EXPECT_EQ(CellsAt(6, kColumn, width), row(cjk.substr(0, 2 + 14 * 3), 30));
  EXPECT_TRUE(AllAttributes(4, kColumn, width, kBar));
  // The frame ends by column 80, as for 31 codes.
  EXPECT_EQ(screen_.At(2, 80).character, 191u);
  for (int r = kTop; r <= kBottom; ++r) EXPECT_EQ(screen_.At(r, 80).character, 179u);
  // Row 25: the first 39 characters of the document title, then the key help.
  EXPECT_EQ(CellsAt(25, 2, 39),
            std::vector<console::CellCharacter>(39, console::kBeyondCodePage + 0x436));
  EXPECT_EQ(Cells(25, 41, 15), "   <Home, End, ");
  longest_ = 31;
  ExpectBackdropKept();
}

// A title search without capitals finds every script's letters in any case,
// in UTF-8 titles and, by the glyphs of the code page, in 8-bit ones.
TEST_F(PickerTest, TitleSearchFoldsEveryLetter) {
  encoding_ = document::Encoding::kUtf8;
  const std::vector<Text> titles = {"Intro", "Dr. \xC3\x96lmann", "\xD0\x94\xD0\x9E\xD0\x9C",
                                    "\xD0\xB4\xD0\xBE\xD0\xBC"};
  RunInList(titles, Keys{Char('/')} + test::TypedCharacters(U"\u00F6lmann") + Keys{kEnter});
  EXPECT_EQ(screen_.At(4, kColumn).attribute, kBar);
  RunInList(titles, Keys{Char('/')} + test::TypedCharacters(U"\u0434\u043E\u043C") + Keys{kEnter});
  EXPECT_EQ(screen_.At(5, kColumn).attribute, kBar);  // дом finds ДОМ
  RunInList(titles, Keys{Char('/')} + test::TypedCharacters(U"\u0414\u041E\u041C") + Keys{kEnter});
  EXPECT_EQ(screen_.At(5, kColumn).attribute, kBar);  // ДОМ only itself
  RunInList(titles, Keys{Char('/')} + test::TypedCharacters(U"\u0414\u041E\u041C") +
                        Keys{kEnter, Char('n')});
  EXPECT_EQ(screen_.At(5, kColumn).attribute, kBar);
  encoding_ = document::Encoding::kCodePage437;
  RunInList({"Intro", "\x99lmann"}, Keys{Char('/')} + test::Typed("\x94lmann") + Keys{kEnter});
  EXPECT_EQ(screen_.At(4, kColumn).attribute, kBar);
}

// The search text typed with the keys of code page 437 codes is found in
// UTF-8 titles as the characters the codes show.
TEST_F(PickerTest, TitleSearchFindsTypedCodesInUtf8Titles) {
  encoding_ = document::Encoding::kUtf8;
  const std::vector<Text> titles = {"Intro", "Caf\xC3\xA9 au lait", "Na\xC3\xAFve", "caf\x82"};
  RunInList(titles, Keys{Char('/')} + test::Typed("caf\x82") + Keys{kEnter});
  EXPECT_EQ(screen_.At(4, kColumn).attribute, kBar);                        // page 2, ignoring case
  RunInList(titles, Keys{Char('/')} + test::Typed("\x8B") + Keys{kEnter});  // ï
  EXPECT_EQ(screen_.At(5, kColumn).attribute, kBar);
  RunInList(titles, Keys{Char('/'), Char('\x82'), kEnter, Char('n')});
  // The byte 0x82 of the last title is not the UTF-8 of é: found again
  // round the list on page 2 alone.
  EXPECT_EQ(Cells(25, 1, 9), " Test Doc");
  EXPECT_EQ(screen_.At(4, kColumn).attribute, kBar);
}

}  // namespace
}  // namespace picker
