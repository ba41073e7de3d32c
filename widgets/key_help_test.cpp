// Tests of the key help on the cell screen with scripted keys: where the box
// stands and what it shows, the lines it leaves out when its rows are few,
// and the screen put back whole after the key that closes it.
#include "widgets/key_help.h"

#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "tests/support/scripted_keyboard.h"

namespace widgets {
namespace {

using console::AttributeOf;
using test::Keys;

constexpr KeyHelpRow kRows[] = {
    {"a", "the first"}, {"bb, c", "the second"}, {"d", "the third"}, {"e", "the fourth"}};
constexpr console::ColorPair kColors{console::kBrightWhite, console::kBlue};

// The frame's codes.
const std::string kTop = "\xDA", kTopEnd = "\xBF", kSide = "\xB3", kBottom = "\xC0",
                  kBottomEnd = "\xD9";
std::string Line(size_t n) {
  return std::string(n, '\xC4');
}

// Every cell a character and attribute of its own, one beyond the code page.
console::ScreenCell Pattern(int r, int c) {
  const console::CellCharacter character = r == 9 && c == 30
                                               ? console::kBeyondCodePage + 0x416
                                               : console::CellCharacter('A' + (r + c) % 26);
  return {character, static_cast<uint8_t>((r * 7 + c) % 256)};
}

class KeyHelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int r = 1; r <= console::kRows; ++r)
      for (int c = 1; c <= console::kColumns; ++c) screen_.At(r, c) = Pattern(r, c);
    screen_.SetColors(console::kYellow + console::kBlink, 9);
    screen_.PlaceCursor(7, 81);  // the pending wrap
  }
  // Shows the help in the rows and leaves it standing: the keys run out.
  void ShowStanding(int firstRow, int lastRow) {
    test::ScriptedKeyboard none;
    EXPECT_THROW(
        ShowKeyHelp(screen_, {int16_t(firstRow), int16_t(lastRow), kColors}, "Help", kRows, none),
        base::NormalEnd);
  }
  std::string Cells(int r, int c, int n) const {
    std::string text;
    for (int i = 0; i < n; ++i) text += static_cast<char>(screen_.At(r, c + i).character);
    return text;
  }
  // Whether the cells outside the rectangle are the pattern, and those inside in the colours.
  void ExpectBoxAlone(int top, int bottom, int left, int right) const {
    for (int r = 1; r <= console::kRows; ++r)
      for (int c = 1; c <= console::kColumns; ++c) {
        const bool inside = r >= top && r <= bottom && c >= left && c <= right;
        if (inside) {
          EXPECT_EQ(screen_.At(r, c).attribute, AttributeOf(kColors)) << r << "," << c;
        } else {
          EXPECT_TRUE(screen_.At(r, c) == Pattern(r, c)) << r << "," << c;
        }
      }
  }

  console::Screen screen_;
};

TEST_F(KeyHelpTest, ABoxCentredInItsRowsAndAcrossTheScreen) {
  // Eight rows in ten; the closing line is the widest: 25 columns, a blank
  // either side, the frame: columns 26 to 54.
  ShowStanding(5, 14);
  const auto inside = [](const std::string& text) {
    return kSide + " " + text + std::string(26 - text.size(), ' ') + kSide;
  };
  EXPECT_EQ(Cells(6, 26, 29), kTop + Line(10) + " Help " + Line(11) + kTopEnd);
  EXPECT_EQ(Cells(7, 26, 29), inside("a      the first"));
  EXPECT_EQ(Cells(8, 26, 29), inside("bb, c  the second"));
  EXPECT_EQ(Cells(9, 26, 29), inside("d      the third"));
  EXPECT_EQ(Cells(10, 26, 29), inside("e      the fourth"));
  EXPECT_EQ(Cells(11, 26, 29), inside(""));
  EXPECT_EQ(Cells(12, 26, 29), inside("Any key closes this help."));
  EXPECT_EQ(Cells(13, 26, 29), kBottom + Line(27) + kBottomEnd);
  ExpectBoxAlone(6, 13, 26, 54);
}

TEST_F(KeyHelpTest, FewRowsLeaveOutTheBlankLineThenTheLastRows) {
  struct Case {
    int firstRow, lastRow;
    std::vector<std::string> lines;  // inside the frame, top to bottom
  } cases[] = {
      {3, 9, {"a", "bb, c", "d", "e", "Any key"}},
      {3, 8, {"a", "bb, c", "d", "Any key"}},
      {20, 22, {"Any key"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstRow);
    SetUp();
    ShowStanding(c.firstRow, c.lastRow);
    EXPECT_EQ(Cells(c.firstRow, 26, 1), kTop);
    for (size_t i = 0; i < c.lines.size(); ++i)
      EXPECT_EQ(Cells(c.firstRow + 1 + int(i), 28, int(c.lines[i].size())), c.lines[i]);
    EXPECT_EQ(Cells(c.lastRow, 26, 1), kBottom);
    ExpectBoxAlone(c.firstRow, c.lastRow, 26, 54);
  }
  // Room for no frame: nothing drawn.
  SetUp();
  ShowStanding(4, 4);
  ExpectBoxAlone(0, 0, 0, 0);
}

TEST_F(KeyHelpTest, TheKeyThatClosesItGoesAndTheScreenIsAsItWas) {
  for (auto [first, last] : {std::pair{1, 25}, std::pair{5, 14}, std::pair{4, 4}}) {
    SCOPED_TRACE(first);
    SetUp();
    const console::ScreenState before = screen_.State();
    // Looks that find nothing do not close it; the Down does, the Up stays.
    test::ScriptedKeyboard keyboard(Keys{console::Key(), console::keys::kDown, console::keys::kUp});
    ShowKeyHelp(screen_, {int16_t(first), int16_t(last), kColors}, "Help", kRows, keyboard);
    EXPECT_EQ(keyboard.Left(), 1u);
    const console::ScreenState& after = screen_.State();
    EXPECT_TRUE(after.cells == before.cells);
    EXPECT_EQ(after.row, before.row);
    EXPECT_EQ(after.column, before.column);
    EXPECT_EQ(after.foreground, before.foreground);
    EXPECT_EQ(after.background, before.background);
    EXPECT_EQ(after.attribute, before.attribute);
    EXPECT_EQ(after.cursorVisible, before.cursorVisible);
    EXPECT_EQ(after.scrolls, before.scrolls);
    EXPECT_EQ(after.clears, before.clears);
  }
}

}  // namespace
}  // namespace widgets
