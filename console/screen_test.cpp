// The cell screen's writing rules, run on a fresh screen for every case.
#include "console/screen.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/error.h"
#include "console/glyphs.h"
#include "tests/support/raised_error.h"

namespace console {
namespace {

class ScreenTest : public ::testing::Test {
 protected:
  std::string RowText(int row) const {
    std::string text;
    for (int c = 1; c <= kColumns; ++c) text += static_cast<char>(screen_.At(row, c).character);
    return text;
  }
  void ExpectCursor(int row, int column) const {
    EXPECT_EQ(screen_.State().row, row);
    EXPECT_EQ(screen_.State().column, column);
  }
  // Marks every row with its own letter so scrolls show.
  void FillRowsWithLetters() {
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kColumns; ++c) screen_.At(r, c).character = 'A' + r - 1;
  }

  Screen screen_;
};

TEST_F(ScreenTest, EightyCharactersOnRow24LeaveThePendingWrapThenALineEndScrolls) {
  FillRowsWithLetters();
  screen_.MoveCursor(24, 1);
  screen_.WriteText(std::string(80, 'x'));
  ExpectCursor(24, 81);
  EXPECT_EQ(RowText(1), std::string(80, 'A'));  // nothing scrolled yet
  EXPECT_EQ(RowText(24), std::string(80, 'x'));
  screen_.WriteLine("");
  ExpectCursor(24, 1);
  EXPECT_EQ(RowText(1), std::string(80, 'B'));
  EXPECT_EQ(RowText(23), std::string(80, 'x'));
  EXPECT_EQ(RowText(24), std::string(80, ' '));
  EXPECT_EQ(RowText(25), std::string(80, 'Y'));  // row 25 never scrolls
}

TEST_F(ScreenTest, WriteLineOnRow25ScrollsTheWindowAndLandsOnRow24) {
  FillRowsWithLetters();
  screen_.MoveCursor(25, 1);
  screen_.WriteLine(std::string(80, 'z'));
  EXPECT_EQ(RowText(25), std::string(80, 'z'));
  EXPECT_EQ(RowText(1), std::string(80, 'B'));
  EXPECT_EQ(RowText(24), std::string(80, ' '));
  ExpectCursor(24, 1);
}

TEST_F(ScreenTest, CodeZeroRowsInBlackOnBlueOnEveryRow) {
  screen_.SetColors(0, 1);
  for (int r = 1; r <= kRows; ++r) {
    screen_.MoveCursor(r, 1);
    screen_.WriteLine(std::string(80, '\0'));
  }
  ExpectCursor(24, 1);
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      EXPECT_EQ(screen_.CharAt(r, c), 32);
      EXPECT_EQ(screen_.At(r, c).attribute, 0x10) << r << "," << c;
    }
  }
}

TEST_F(ScreenTest, TextOf81CharactersWrapsItsLastOne) {
  screen_.MoveCursor(10, 1);
  screen_.WriteText(std::string(80, 'a') + "b");
  EXPECT_EQ(RowText(10), std::string(80, 'a'));
  EXPECT_EQ(screen_.At(11, 1).character, 'b');
  ExpectCursor(11, 2);
}

// One start on row 5 and its outcome. Column 81 asks for the pending wrap, and firstRow 0 means
// that no character is written.
struct FitCase {
  const char* name;
  int column;
  std::string text;
  int row, endColumn;         // cursor afterwards
  int firstRow, firstColumn;  // where the text's first character landed (0: none)
};

class FitRuleTest : public ScreenTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(FitRuleTest, MovesTextThatDoesNotFitToTheNextRow) {
  const FitCase& c = GetParam();
  screen_.MoveCursor(5, 80);
  if (c.column == 81) {
    screen_.WriteText("#");  // the pending wrap
  } else {
    screen_.MoveCursor(5, c.column);
  }
  screen_.WriteText(c.text);
  ExpectCursor(c.row, c.endColumn);
  if (c.firstRow) {
    EXPECT_EQ(screen_.At(c.firstRow, c.firstColumn).character, c.text[0]);
  }
}

// From column 78 three columns are left: "abc" fills them and ends at 81, while the six characters
// of " 1234 " move whole to row 6 and end at column 7. A text longer than a row splits instead:
// 100 from column 1 put 80 on row 5 and 20 on row 6. An empty text leaves the pending wrap
// pending.
INSTANTIATE_TEST_SUITE_P(Cases, FitRuleTest,
                         ::testing::Values(FitCase{"TwoAtColumn80", 80, "ab", 6, 3, 6, 1},
                                           FitCase{"OneAtColumn80", 80, "a", 5, 81, 5, 80},
                                           FitCase{"EmptyAtPendingWrap", 81, "", 5, 81, 0, 0},
                                           FitCase{"OneAtPendingWrap", 81, "a", 6, 2, 6, 1},
                                           FitCase{"NumberAtColumn78", 78, " 1234 ", 6, 7, 6, 1},
                                           FitCase{"ExactFitAtColumn78", 78, "abc", 5, 81, 5, 78},
                                           FitCase{"LongFromColumn1", 1, std::string(100, 'x'), 6,
                                                   21, 5, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Stops are at columns 1, 9, 17 and so on, eight apart. A tab at a stop goes on to the next one,
// so it writes 1 to 8 blanks and never none.
struct TabCase {
  int column;
  int blanks;
  int endColumn;
};

class TabTest : public ScreenTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(TabTest, WritesBlanksToTheNextTabStop) {
  const TabCase& c = GetParam();
  for (int col = 1; col <= kColumns; ++col) screen_.At(3, col).character = '.';
  screen_.MoveCursor(3, c.column);
  screen_.WriteText("\t");
  ExpectCursor(3, c.endColumn);
  int blanks = 0;
  for (int col = 1; col <= kColumns; ++col) blanks += screen_.At(3, col).character == ' ';
  EXPECT_EQ(blanks, c.blanks);
}

// From columns 73 and 80 the next stop is 81, so the tab fills the row to its end and leaves the
// pending wrap without moving down.
INSTANTIATE_TEST_SUITE_P(Cases, TabTest,
                         ::testing::Values(TabCase{1, 8, 9}, TabCase{8, 1, 9}, TabCase{9, 8, 17},
                                           TabCase{73, 8, 81}, TabCase{80, 1, 81}));

TEST_F(ScreenTest, FormFeedMidTextClearsAllRowsAndGoesOn) {
  FillRowsWithLetters();
  screen_.SetColors(2, 4);
  screen_.MoveCursor(12, 30);
  screen_.WriteText(std::string("ab\fcd"));
  EXPECT_EQ(RowText(1), "cd" + std::string(78, ' '));
  EXPECT_EQ(RowText(25), std::string(80, ' '));
  EXPECT_EQ(screen_.At(25, 80).attribute, AttributeOf(2, 4));
  ExpectCursor(1, 3);
}

TEST_F(ScreenTest, BellRingsWithoutChangingCellsAndArrowsShow) {
  screen_.MoveCursor(2, 5);
  screen_.WriteText(std::string("\x18\x07\x19\x10\x1a"));
  EXPECT_EQ(screen_.State().bells, 1u);
  EXPECT_EQ(RowText(2).substr(4, 5), std::string("\x18\x19\x10\x1a ", 5));
  ExpectCursor(2, 9);
}

struct MoveCodeCase {
  const char* name;
  char code;
  int row, column;        // before
  int endRow, endColumn;  // after
};

class CursorCodeTest : public ScreenTest, public ::testing::WithParamInterface<MoveCodeCase> {};

TEST_P(CursorCodeTest, MovesTheCursorWithinTheWindow) {
  const MoveCodeCase& c = GetParam();
  screen_.MoveCursor(c.row, std::min(c.column, 80));
  if (c.column == 81) screen_.WriteText("#");
  screen_.WriteText(std::string(1, c.code));
  ExpectCursor(c.endRow, c.endColumn);
}

// Right and left cross to the neighbouring row only inside the window: right stays put at column
// 80 of rows 24 and 25, left at column 1 of rows 1 and 25. In the last case the fit rule counts
// the line feed as one character, so the cursor first goes to row 4, and the code then moves it to
// row 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, CursorCodeTest,
    ::testing::Values(
        MoveCodeCase{"RightMid", 28, 5, 10, 5, 11}, MoveCodeCase{"RightAt80", 28, 5, 80, 6, 1},
        MoveCodeCase{"RightAt80Row23", 28, 23, 80, 24, 1},
        MoveCodeCase{"RightAt80Row24", 28, 24, 80, 24, 80},
        MoveCodeCase{"RightAt80Row25", 28, 25, 80, 25, 80},
        MoveCodeCase{"LeftMid", 29, 5, 10, 5, 9}, MoveCodeCase{"LeftAt1", 29, 5, 1, 4, 80},
        MoveCodeCase{"LeftAt1Row1", 29, 1, 1, 1, 1}, MoveCodeCase{"LeftAt1Row25", 29, 25, 1, 25, 1},
        MoveCodeCase{"UpRow2", 30, 2, 7, 1, 7}, MoveCodeCase{"UpRow1", 30, 1, 7, 1, 7},
        MoveCodeCase{"UpRow25", 30, 25, 7, 25, 7}, MoveCodeCase{"DownRow23", 31, 23, 7, 24, 7},
        MoveCodeCase{"DownRow24", 31, 24, 7, 24, 7}, MoveCodeCase{"HomeCode", 11, 20, 40, 1, 1},
        MoveCodeCase{"CarriageReturn", 13, 3, 40, 4, 1},
        MoveCodeCase{"LineFeedAtPendingWrapAfterTheFitRule", 10, 3, 81, 5, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenTest, NumberTexts) {
  EXPECT_EQ(NumberText(0), " 0 ");
  EXPECT_EQ(NumberText(5), " 5 ");
  EXPECT_EQ(NumberText(-5), "-5 ");
  EXPECT_EQ(NumberText(16000), " 16000 ");
  EXPECT_EQ(NumberText(-32768), "-32768 ");
  // The smallest number has no positive 32-bit counterpart, so its digits can't come from negating
  // it as an int32_t.
  EXPECT_EQ(NumberText(INT32_MIN), "-2147483648 ");
}

TEST_F(ScreenTest, WriteNumberWithAndWithoutLineEnd) {
  screen_.MoveCursor(4, 10);
  screen_.WriteNumber(-5, false);
  EXPECT_EQ(RowText(4).substr(9, 3), "-5 ");
  ExpectCursor(4, 13);
  screen_.WriteNumber(7, true);
  ExpectCursor(5, 1);
}

TEST_F(ScreenTest, CharAtReadsCodeZeroAsBlank) {
  screen_.MoveCursor(1, 1);
  screen_.WriteText(std::string("\0\x10", 2));
  EXPECT_EQ(screen_.CharAt(1, 1), 32);
  EXPECT_EQ(screen_.CharAt(1, 2), 16);
  ExpectCursor(1, 3);
}

TEST_F(ScreenTest, AttributeFormula) {
  screen_.SetColors(16, 1);
  EXPECT_EQ(screen_.State().attribute, 144);  // blinking black on blue
  screen_.SetColors(7, 9);
  EXPECT_EQ(screen_.State().attribute, 0x17);  // white on blue
  screen_.SetBackground(3);
  EXPECT_EQ(screen_.State().attribute, 0x37);
  screen_.SetColors(31);
  EXPECT_EQ(screen_.State().attribute, 0x80 | 0x30 | 15);
}

TEST_F(ScreenTest, GlyphTextsNeverAct) {
  screen_.MoveCursor(6, 1);
  screen_.WriteGlyphs(std::string("\a\t\n\v\f\r\x1c\x1d\x1e\x1f", 10));
  EXPECT_EQ(screen_.State().bells, 0u);
  EXPECT_EQ(RowText(6).substr(0, 10), std::string("\a\t\n\v\f\r\x1c\x1d\x1e\x1f", 10));
  ExpectCursor(6, 11);
}

// The cells of a UTF-8 text's characters are written one a cell, whatever
// their code points: the fit rule and the pending wrap count cells.
TEST_F(ScreenTest, CharactersTakeOneCellEach) {
  const CellCharacter zhe = kBeyondCodePage + 0x436, wide = kBeyondCodePage + 0x4E2D;
  const CellCharacter text[] = {'a', 130, zhe, wide};
  screen_.SetColors(kYellow, kBlue);
  screen_.MoveCursor(7, 78);
  screen_.WriteCharacters(text);  // four do not fit in the three columns left: the next row
  ExpectCursor(8, 5);
  for (int c = 1; c <= 4; ++c) {
    EXPECT_EQ(screen_.At(8, c).character, text[c - 1]) << c;
    EXPECT_EQ(screen_.At(8, c).attribute, AttributeOf(kYellow, kBlue)) << c;
  }
  EXPECT_EQ(screen_.CharAt(8, 2), 130);
  EXPECT_EQ(screen_.CharAt(8, 3), kStandInCode);  // read back as the code page's stand-in
  EXPECT_EQ(screen_.CharAt(8, 4), kStandInCode);
  std::vector<CellCharacter> row(kColumns, zhe);
  screen_.MoveCursor(24, 1);
  screen_.WriteCharacters(row);
  ExpectCursor(24, 81);  // the pending wrap, nothing scrolled
  EXPECT_EQ(screen_.State().scrolls, 0u);
  EXPECT_EQ(screen_.At(24, 80).character, zhe);
}

constexpr CellCharacter kWide = kBeyondCodePage + 0x4E2D;  // a CJK character

// A wide character is two cells, itself and its right half: the fit rule
// and the cursor count both. Where its right half would fall on the next
// row it shows as the stand-in in column 80, and the rest of the write goes
// on on the next row; a right half whose character is not in the write is a
// blank.
TEST_F(ScreenTest, AWideCharacterTakesTwoCellsAndNeverSpillsOverTheRow) {
  const CellCharacter pair[] = {'a', kWide, kContinuation, 'b'};
  screen_.MoveCursor(3, 77);
  screen_.WriteCharacters(pair);  // four cells fit in columns 77-80
  ExpectCursor(3, 81);
  EXPECT_EQ(screen_.At(3, 78).character, kWide);
  EXPECT_EQ(screen_.At(3, 79).character, kContinuation);
  EXPECT_EQ(screen_.At(3, 80).character, CellCharacter{'b'});

  std::vector<CellCharacter> long_(79, 'x');
  long_.insert(long_.end(), {kWide, kContinuation, 'y'});
  screen_.MoveCursor(5, 1);
  screen_.WriteCharacters(long_);
  EXPECT_EQ(screen_.At(5, 79).character, CellCharacter{'x'});
  EXPECT_EQ(screen_.At(5, 80).character, CellCharacter{kStandInCode});
  EXPECT_EQ(screen_.At(6, 1).character, CellCharacter{'y'});  // no half on row 6
  ExpectCursor(6, 2);

  const CellCharacter orphan[] = {kContinuation, 'z'};
  screen_.MoveCursor(7, 10);
  screen_.WriteCharacters(orphan);
  EXPECT_EQ(screen_.At(7, 10).character, CellCharacter{' '});
  EXPECT_EQ(screen_.At(7, 11).character, CellCharacter{'z'});
}

// A write over one half of a wide character leaves the other half a blank,
// in its own colours, whatever writes: characters, glyphs or a tab.
TEST_F(ScreenTest, AWriteOverHalfAWideCharacterBlanksTheOtherHalf) {
  const CellCharacter pairs[] = {kWide, kContinuation, kWide, kContinuation, kWide, kContinuation};
  const CellCharacter one[] = {'c'};
  for (int row : {2, 3, 4}) {
    screen_.MoveCursor(row, 1);
    screen_.WriteCharacters(pairs);
  }
  screen_.SetColors(kYellow, kBlue);
  screen_.MoveCursor(2, 2);  // over the first one's right half
  screen_.WriteGlyphs("g");
  screen_.MoveCursor(3, 3);  // over the second one's left half
  screen_.WriteCharacters(one);
  screen_.MoveCursor(4, 2);  // a tab from the first one's right half to column 9
  screen_.WriteText("\t");
  EXPECT_EQ(screen_.At(2, 1).character, CellCharacter{' '});
  EXPECT_EQ(screen_.At(2, 1).attribute, 7);
  EXPECT_EQ(screen_.At(2, 2).character, CellCharacter{'g'});
  EXPECT_EQ(screen_.At(2, 3).character, kWide);
  EXPECT_EQ(screen_.At(3, 3).character, CellCharacter{'c'});
  EXPECT_EQ(screen_.At(3, 4).character, CellCharacter{' '});
  EXPECT_EQ(screen_.At(3, 5).character, kWide);
  EXPECT_EQ(screen_.At(4, 1).character, CellCharacter{' '});
  for (int c = 2; c <= 8; ++c) EXPECT_EQ(screen_.At(4, c).character, CellCharacter{' '}) << c;
}

// A cluster's cell is the same for the same characters, in the screen's
// table and in a copy of the screen; once the table is full a new cluster's
// cell is its first character's.
TEST(ClusterTableTest, ACellForEachClusterKeptOnce) {
  Screen screen;
  ClusterTable& table = screen.Clusters();
  const CellCharacter acute = table.CellOf(U"e\u0301");
  EXPECT_TRUE(IsCluster(acute));
  EXPECT_EQ(table.CellOf(U"e\u0301"), acute);
  EXPECT_NE(table.CellOf(U"a\u0301"), acute);
  EXPECT_EQ(table.CharactersOf(acute), U"e\u0301");
  EXPECT_EQ(table.CharactersOf(kWide), U"");
  const Screen copy = screen;
  EXPECT_EQ(copy.Clusters().CharactersOf(acute), U"e\u0301");
  for (char32_t c = 0x1000; table.Size() < ClusterTable::kCapacity; ++c) {
    const char32_t cluster[] = {c, 0x301};
    table.CellOf(std::u32string_view(cluster, 2));
  }
  EXPECT_EQ(table.CellOf(U"\u00E9\u0301"), CellCharacter{130});  // é, a code
  EXPECT_EQ(table.CellOf(U"\u0436\u0301"), kBeyondCodePage + 0x436);
  EXPECT_EQ(table.CellOf(U"e\u0301"), acute);
}

TEST_F(ScreenTest, ClearScreenKeepsColoursAndVisibility) {
  screen_.SetColors(14, 2);
  screen_.MoveCursor(9, 9, 1);
  screen_.ClearScreen();
  ExpectCursor(1, 1);
  EXPECT_TRUE(screen_.State().cursorVisible);
  EXPECT_EQ(screen_.At(25, 80), (ScreenCell{32, AttributeOf(14, 2)}));
}

// Out-of-range arguments end the program with "Illegal function call".
TEST_F(ScreenTest, ArgumentChecks) {
  auto expectIllegal = [](auto call) {
    EXPECT_EQ(test::ErrorOf(call), base::kIllegalFunctionCall);
  };
  expectIllegal([this] { screen_.SetBackground(16); });
  expectIllegal([this] { screen_.SetColors(32, 0); });
  expectIllegal([this] { screen_.SetColors(0, 16); });
  expectIllegal([this] { screen_.SetColors(-1); });
  expectIllegal([this] { screen_.MoveCursor(26, 1); });
  expectIllegal([this] { screen_.MoveCursor(0, 1); });
  expectIllegal([this] { screen_.MoveCursor(1, 81); });
  expectIllegal([this] { screen_.MoveCursor(1, 1, 2); });
  expectIllegal([this] { screen_.CharAt(25, 0); });
  expectIllegal([this] { screen_.CharAt(26, 1); });
  screen_.MoveCursor(25, 80, 0);  // the edges themselves are accepted
  ExpectCursor(25, 80);
}

// Standard output while it lives: a file in memory, read back.
class CapturedOutput {
 public:
  CapturedOutput() : file_(::memfd_create("stdout", 0)), saved_(::dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    ::dup2(file_, STDOUT_FILENO);
  }
  ~CapturedOutput() {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    ::close(file_);
  }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  std::string Bytes() const {
    std::string bytes(size_t(::lseek(file_, 0, SEEK_END)), '\0');
    return ::pread(file_, bytes.data(), bytes.size(), 0) == ssize_t(bytes.size()) ? bytes : "?";
  }

 private:
  int file_;
  int saved_;
};

// With standard output redirected the texts go there as bytes when flushed,
// a CR or an LF as CR LF, characters as UTF-8, and the cells stay as they
// are; a copy of the screen writes to the same output.
TEST(RedirectedScreenTest, TextsGoToStandardOutputAsBytes) {
  CapturedOutput out;
  RedirectedOutput redirected;
  Screen screen(&redirected);
  const ScreenState before = screen.State();
  screen.MoveCursor(3, 75);
  screen.WriteText("a\nb\rc");
  screen.WriteLine(" line");
  screen.WriteNumber(-5, false);
  const CellCharacter characters[] = {'x', 130, kBeyondCodePage + 0x4E2D, kContinuation,
                                      screen.Clusters().CellOf(U"e\u0301")};
  screen.WriteCharacters(characters);
  Screen copy = screen;
  copy.WriteGlyphs("\a!");
  EXPECT_EQ(out.Bytes(), "");
  screen.FlushRedirectedOutput();
  EXPECT_EQ(out.Bytes(),
            "a\r\nb\r\nc line\r\n-5 x\xC3\xA9\xE4\xB8\xAD"
            "e\xCC\x81\a!");
  EXPECT_EQ(screen.State().cells, before.cells);
  EXPECT_EQ(copy.State().bells, 0u);
}

// A repeated writing goes out as the bytes written one after the other, in
// order with what is held before and written after it, at counts below,
// at and past what one block of copies holds, and with the bytes changed.
TEST(RedirectedScreenTest, RepeatedBytesGoOutAsWrittenOneByOne) {
  const std::string bar(80, '*');
  const std::string odd = "ab\r\ncde";
  struct Case {
    std::string bytes;
    size_t times;
  } cases[] = {{bar, 0},    {bar, 1}, {bar, 818},  {bar, 819}, {bar, 820},
               {bar, 2500}, {odd, 7}, {odd, 9000}, {bar, 3},   {"x", 70000}};
  CapturedOutput out;
  RedirectedOutput redirected;
  std::string expected;
  for (const Case& c : cases) {
    redirected.WriteText("<");
    redirected.WriteRepeated(c.bytes, c.times);
    expected += "<";
    for (size_t i = 0; i < c.times; ++i) expected += c.bytes;
  }
  redirected.WriteText(">");
  redirected.Flush();
  EXPECT_EQ(out.Bytes(), expected + ">");
}

}  // namespace
}  // namespace console
