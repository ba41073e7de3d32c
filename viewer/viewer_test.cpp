// Tests of the text viewer on the cell screen: small files in a temporary
// folder, keys from a script (one empty look at the keyboard per indexed
// line, then the display keys, then Esc), and the cells read back.
#include "viewer/viewer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "console/glyphs.h"
#include "tests/support/fixture.h"
#include "tests/support/raised_error.h"
#include "tests/support/scripted_keyboard.h"

namespace viewer {

void PrintTo(const ViewerState& s, std::ostream* os) {
  *os << "{lineCount " << s.lineCount << ", topLine " << s.topLine << ", leftColumn "
      << s.leftColumn << ", redraws " << s.redraws << "}";
}

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;  // byte strings with code 0 in them
using base::Text;
using console::Key;
using console::ScanCode;
using console::keys::kDown, console::keys::kEnd, console::keys::kEnter, console::keys::kEsc,
    console::keys::kHome, console::keys::kLeft, console::keys::kPgDn, console::keys::kPgUp,
    console::keys::kRight, console::keys::kSpace, console::keys::kUp;
using test::Keys;
using test::Repeat;
using test::Typed;
using test::operator+;

constexpr Key kNoKey{};  // a look at the keyboard that finds nothing
constexpr Key kQ = Key::Character('q'), kJ = Key::Character('j'), kK = Key::Character('k'),
              kF = Key::Character('f'), kB = Key::Character('b'), kG = Key::Character('g');
constexpr Key kF1 = Key::Extended(ScanCode::kF1);

// Attributes: background * 16 + foreground.
using console::AttributeOf;
constexpr int kTextAttr = AttributeOf(Viewer::kTextColors);          // white on blue
constexpr int kPreparedAttr = AttributeOf(Viewer::kPreparedColors);  // black on blue
constexpr int kTitleAttr = AttributeOf(Viewer::kTitleColors);        // bright white on red
constexpr int kCountAttr = AttributeOf(Viewer::kCountColors);        // yellow on cyan
constexpr int kFieldBackground = Viewer::kCountColors.background;
constexpr int kColonAttr = AttributeOf(Viewer::kColonColor, kFieldBackground);      // light green
constexpr int kTopAttr = AttributeOf(Viewer::kTopLineColor, kFieldBackground);      // red
constexpr int kLeftAttr = AttributeOf(Viewer::kLeftColumnColor, kFieldBackground);  // bright white

std::string LineText(int n) {
  return "line " + std::to_string(n) + " of the numbered file";
}
std::string Numbered(int count) {
  std::string bytes;
  for (int n = 1; n <= count; ++n) bytes += LineText(n) + "\r\n";
  return bytes;
}

// What a text row shows for a line without tabs: its characters from
// position `left` on, blanks up to 80.
std::string Window(const std::string& line, int left = 1) {
  std::string window = size_t(left - 1) < line.size() ? line.substr(size_t(left - 1), 80) : "";
  window.resize(80, ' ');
  return window;
}

class ViewerTest : public test::ProgramTest {
 protected:
  // The bytes as the file the viewer is handed.
  base::File ViewedFile(const std::string& bytes) {
    return base::File::OpenForReading(folder_.Write("view.txt", bytes));
  }

  // The viewer on the bytes: `looks` empty keys for the indexing pass (one per
  // line), then the keys, then Esc. With `startsKnown`, handed where each
  // CR LF line starts, as the extraction hands them.
  ViewerState Run(const std::string& bytes, int looks, const Keys& keys, bool startsKnown = false) {
    keyboard_ = test::ScriptedKeyboard(Repeat(kNoKey, looks) + keys + Keys{kEsc});
    descriptors_ = test::OpenDescriptors();
    return TextViewer(screen_, ViewedFile(bytes), title_, keyboard_, texts_, encoding_, {},
                      startsKnown ? StartsOf(bytes) : LineIndex());
  }
  // Where each line of CR LF lines starts.
  static LineIndex StartsOf(const std::string& bytes) {
    LineIndex starts;
    for (size_t at = 0; at < bytes.size(); at = bytes.find("\r\n", at) + 2)
      starts.Add(int64_t(at + 1));
    return starts;
  }
  // Whether the viewer closed the file it was handed.
  bool FileClosed() const { return test::OpenDescriptors() == descriptors_; }

  // A script without keys: every look at the keyboard finds none.
  void NoKeys() { keyboard_ = test::ScriptedKeyboard({kNoKey}); }

  std::string Cells(int row, int column, int count) const {
    std::string text;
    for (int c = column; c < column + count; ++c)
      text += static_cast<char>(screen_.At(row, c).character);
    return text;
  }
  std::string Row(int row) const { return Cells(row, 1, 80); }
  // Whether the cells show blanks (code 0 or 32) in the attribute.
  void ExpectBlank(int row, int column, int count, int attribute) const {
    for (int c = column; c < column + count; ++c) {
      EXPECT_EQ(screen_.CharAt(row, c), ' ') << "row " << row << " column " << c;
      EXPECT_EQ(Attr(row, c), attribute) << "row " << row << " column " << c;
    }
  }
  int Attr(int row, int column) const { return screen_.At(row, column).attribute; }
  void ExpectAttrs(int row, int column, int count, int attribute) const {
    for (int c = column; c < column + count; ++c)
      EXPECT_EQ(Attr(row, c), attribute) << "row " << row << " column " << c;
  }
  // Rows 2-24 show the lines from `top` on (no tabs), blank after the last.
  void ExpectView(const std::vector<std::string>& lines, int top, int left = 1) const {
    for (int row = 2; row <= 24; ++row) {
      size_t i = size_t(top - 1 + row - 2);
      EXPECT_EQ(Row(row), Window(i < lines.size() ? lines[i] : "", left)) << "row " << row;
      ExpectAttrs(row, 1, 80, kTextAttr);
    }
  }
  static std::vector<std::string> NumberedLines(int count) {
    std::vector<std::string> lines;
    for (int n = 1; n <= count; ++n) lines.push_back(LineText(n));
    return lines;
  }

  // The cells of a row.
  std::vector<console::CellCharacter> RowCells(int row, int column = 1, int count = 80) const {
    std::vector<console::CellCharacter> cells;
    for (int c = column; c < column + count; ++c) cells.push_back(screen_.At(row, c).character);
    return cells;
  }

  console::Screen screen_;
  std::string title_ = "The Viewed Document";
  document::Encoding encoding_ = document::Encoding::kCodePage437;
  test::ScriptedKeyboard keyboard_;
  document::TextSpace texts_;
  int descriptors_ = 0;
};

// The count and Esc mean the same whether the pass reads the file or is
// handed where its lines start; handed, it keeps the starts of the lines counted.
TEST_F(ViewerTest, CountsInTurnAndTheThreeLineFilesEntries) {
  struct Case {
    std::string bytes;
    int stopAt;  // Esc as the look after this line
  } cases[] = {{"ab\r\n\r\nabc\r\n", 1}, {"ab\r\n\r\nabc\r\n", 2}, {"ab\r\n\r\nabc\r\n", 3},
               {Numbered(1000), 9},      {Numbered(1000), 10},     {Numbered(1000), 99},
               {Numbered(1000), 100},    {Numbered(1000), 1000},   {Numbered(5000), 4097}};
  for (const bool known : {false, true}) {
    SCOPED_TRACE(known ? "starts known" : "starts read");
    for (const Case& c : cases) {
      screen_ = console::Screen();
      keyboard_ = test::ScriptedKeyboard(Repeat(kNoKey, c.stopAt - 1) + Keys{kEsc});
      Viewer viewer(screen_, ViewedFile(c.bytes), title_, texts_);
      if (known) viewer.TakeLineStarts(StartsOf(c.bytes));
      viewer.IndexLines(keyboard_);
      EXPECT_EQ(viewer.State().lineCount, c.stopAt);
      ASSERT_EQ(viewer.Index().Count(), c.stopAt);
      EXPECT_EQ(viewer.Index().At(c.stopAt), StartsOf(c.bytes).At(c.stopAt));
      // The count last written stands from column 60, a blank on either side.
      const std::string count = " " + std::to_string(c.stopAt) + " ";
      const int width = int(count.size());
      EXPECT_EQ(Cells(1, 60, width), count);
      ExpectAttrs(1, 60, width, kCountAttr);
      ExpectBlank(1, 1, 59, kPreparedAttr);
      ExpectBlank(1, 60 + width, 21 - width, kPreparedAttr);
      viewer.Leave();
    }
  }
  NoKeys();
  Viewer viewer(screen_, ViewedFile("ab\r\n\r\nabc\r\n"), title_, texts_);
  viewer.IndexLines(keyboard_);
  ASSERT_EQ(viewer.Index().Count(), 3);
  EXPECT_EQ(viewer.Index().At(1), 1);
  EXPECT_EQ(viewer.Index().At(2), 5);
  EXPECT_EQ(viewer.Index().At(3), 7);
}

TEST_F(ViewerTest, PreparedScreenAndTitleRow) {
  struct Case {
    Text title;
    Text row25;
  } cases[] = {
      {"", std::string(80, ' ')},
      {"The Viewed Document", Window("The Viewed Document")},
      {std::string(80, 'T'), std::string(80, 'T')},
      // A longer title is cut to the row instead of ending the program.
      {std::string(80, 'A') + std::string(20, 'B'), std::string(80, 'A')},
      // Codes that would act are shown as their glyphs.
      {"A\tB\x0c\r\n\x07Z", Window("A\tB\x0c\r\n\x07Z")},
  };
  for (const Case& c : cases) {
    screen_ = console::Screen();
    title_ = c.title;
    NoKeys();
    Viewer viewer(screen_, ViewedFile(""), title_, texts_);  // no lines: no count is written
    viewer.IndexLines(keyboard_);
    EXPECT_EQ(Row(25), c.row25) << c.title;
    ExpectAttrs(25, 1, 80, kTitleAttr);
    for (int row = 1; row <= 24; ++row) ExpectBlank(row, 1, 80, kPreparedAttr);
    EXPECT_EQ(screen_.State().clears, 0u);
    EXPECT_EQ(screen_.State().bells, 0u);
    viewer.Leave();
  }
}

TEST_F(ViewerTest, TenLineViewAndPositionField) {
  ViewerState state = Run(Numbered(10), 10, {});
  EXPECT_EQ(state, (ViewerState{10, 1, 1, 1}));
  ExpectView(NumberedLines(10), 1);
  EXPECT_EQ(Cells(1, 60, 12), " 10 : 1 : 1 ");
  ExpectAttrs(1, 60, 4, kCountAttr);
  ExpectAttrs(1, 64, 1, kColonAttr);
  ExpectAttrs(1, 65, 3, kTopAttr);
  ExpectAttrs(1, 68, 1, kColonAttr);
  ExpectAttrs(1, 69, 3, kLeftAttr);
  ExpectBlank(1, 72, 9, kPreparedAttr);
  EXPECT_EQ(Row(25), Window("The Viewed Document"));
  // Leaving: every file closed, the text colours set, the cursor hidden.
  EXPECT_TRUE(FileClosed());
  EXPECT_EQ(screen_.State().foreground, 7);
  EXPECT_EQ(screen_.State().background, 1);
  EXPECT_FALSE(screen_.State().cursorVisible);
}

TEST_F(ViewerTest, KeySequences) {
  struct Case {
    const char* what;
    int lines;
    Keys keys;
    int32_t top;
    int32_t left;
    int64_t redraws;  // the first view included
  } cases[] = {
      // The last full view ends with the last line on row 24: line
      // lineCount - 22 on row 2, or line 1 for a file that fits one view.
      {"PgDn once", 100, {kPgDn}, 24, 1, 2},
      {"PgDn twice", 100, Repeat(kPgDn, 2), 47, 1, 3},
      {"PgDn three times", 100, Repeat(kPgDn, 3), 70, 1, 4},
      {"PgDn four times", 100, Repeat(kPgDn, 4), 93, 1, 5},
      {"PgDn past the end stays at 93", 100, Repeat(kPgDn, 5), 93, 1, 5},
      {"PgDn stays at 93 for good", 100, Repeat(kPgDn, 8), 93, 1, 5},
      {"Enter as PgDn", 100, Repeat(kEnter, 5), 93, 1, 5},
      {"Space as PgDn", 100, Repeat(kSpace, 5), 93, 1, 5},
      {"PgDn from 77 adds 23", 100, {kEnd, kUp, kPgDn}, 100, 1, 4},
      {"PgDn from 78 stays", 100, {kEnd, kPgDn}, 78, 1, 2},
      {"PgDn at the last line alone stays", 100, Keys{kEnd} + Repeat(kDown, 22) + Keys{kPgDn}, 100,
       1, 24},
      {"End", 100, {kEnd}, 78, 1, 2},
      {"End at 78 still redraws", 100, {kEnd, kEnd}, 78, 1, 3},
      {"End from the last line alone", 100, Keys{kEnd} + Repeat(kDown, 22) + Keys{kEnd}, 78, 1, 25},
      {"End then PgUp", 100, {kEnd, kPgUp}, 55, 1, 3},
      {"PgDn, End, PgDn on 100 lines", 100, {kPgDn, kEnd, kPgDn}, 78, 1, 3},
      {"30 lines: PgDn", 30, {kPgDn}, 24, 1, 2},
      {"30 lines: PgDn stays at 24", 30, Repeat(kPgDn, 3), 24, 1, 2},
      {"30 lines: End", 30, {kEnd}, 8, 1, 2},
      {"30 lines: End from 24 goes back to 8", 30, {kPgDn, kEnd}, 8, 1, 3},
      {"24 lines: End", 24, {kEnd}, 2, 1, 2},
      {"24 lines: PgDn to the last line alone", 24, {kPgDn}, 24, 1, 2},
      {"23 lines: End", 23, {kEnd}, 1, 1, 1},
      {"23 lines: PgDn", 23, {kPgDn}, 1, 1, 1},
      {"23 lines: End back to 1 redraws", 23, {kDown, kEnd}, 1, 1, 3},
      {"23 lines: PgDn from 2 stays", 23, {kDown, kPgDn}, 2, 1, 2},
      {"PgUp from 10", 100, Repeat(kDown, 9) + Keys{kPgUp}, 1, 1, 11},
      {"PgUp at 1 redraws", 100, {kPgUp}, 1, 1, 2},
      {"Down to the last line alone", 10, Repeat(kDown, 9), 10, 1, 10},
      {"Down past the last line", 10, Repeat(kDown, 10), 10, 1, 10},
      {"Up at 1", 10, {kUp}, 1, 1, 1},
      {"Down and Up", 10, {kDown, kDown, kUp}, 2, 1, 4},
      {"PgDn on a short file", 10, {kPgDn}, 1, 1, 1},
      {"End on a short file", 10, {kEnd}, 1, 1, 1},
      {"End back to 1 redraws", 10, Repeat(kDown, 4) + Keys{kEnd}, 1, 1, 6},
      {"PgDn never moves back", 10, Repeat(kDown, 4) + Keys{kPgDn}, 5, 1, 5},
      {"Right", 10, Repeat(kRight, 3), 1, 4, 4},
      {"Left at 1", 10, {kLeft}, 1, 1, 1},
      {"Right and Left", 10, {kRight, kLeft, kLeft}, 1, 1, 3},
      {"Home", 100, {kEnd, kRight, kHome}, 1, 2, 4},
      {"keys without action",
       100,
       {Key::Character('H'), Key::Character('P'), Key::Character('G'), Key::Character('O'),
        Key::Extended(ScanCode::kAltRightBracket), Key::Extended(ScanCode{0}), Key::Character('h')},
       1,
       1,
       1},
      // The keys beside those: letters and signs the table above leaves free.
      {"q leaves as Esc", 100, {kDown, kQ, kDown}, 2, 1, 2},
      {"j and k", 100, {kJ, kJ, kK}, 2, 1, 4},
      {"k at 1", 100, {kK}, 1, 1, 1},
      {"f and b as PgDn and PgUp", 100, {kF, kF, kB}, 24, 1, 4},
      {"f past the end as PgDn", 100, Repeat(kF, 5), 93, 1, 5},
      {"g as Home", 100, {kEnd, kRight, kG}, 1, 2, 4},
      {"g at 1 redraws as Home", 100, {kG}, 1, 1, 2},
      {"a number before g", 100, Typed("50g"), 50, 1, 2},
      {"a number past the last full view", 100, Typed("90g"), 78, 1, 2},
      {"0g is line 1", 100, Keys{kEnd} + Typed("0g"), 1, 1, 3},
      {"a number on a short file", 10, Keys{kDown} + Typed("5g"), 1, 1, 3},
      {"at most ten digits", 100, Typed("000000000052g"), 1, 1, 1},
      {"ten digits", 100, Typed("0000000052g"), 52, 1, 2},
      {"a number before %", 100, Typed("50%"), 50, 1, 2},
      {"100%", 100, Typed("100%"), 78, 1, 2},
      {"more than 100%", 100, Typed("250%"), 78, 1, 2},
      {"0%", 100, Keys{kEnd} + Typed("0%"), 1, 1, 3},
      {"% of a count that does not divide", 30, Typed("33%"), 8, 1, 2},
      {"% alone", 100, Typed("%"), 1, 1, 1},
      {"Esc forgets the number", 100, Keys{kEnd} + Typed("5") + Keys{kEsc, kG}, 1, 1, 3},
      {"q forgets the number as Esc", 100, Keys{kEnd} + Typed("5") + Keys{kQ, kG}, 1, 1, 3},
      {"another key forgets the number", 100, Typed("5") + Keys{kDown, kG}, 1, 1, 3},
      {"a number after another key", 100, Typed("5") + Keys{kDown} + Typed("7g"), 7, 1, 3},
      {") and (", 10, Typed("))("), 1, 41, 4},
      {"( at 1", 10, Typed("("), 1, 1, 1},
      {"( from 21", 10, Repeat(kRight, 20) + Typed("("), 1, 1, 22},
      {") up to 32767", 10, Typed(std::string(821, ')')), 1, 32767, 821},
      {"^", 10, Typed("))^"), 1, 1, 4},
      {"^ at 1", 10, Typed("^"), 1, 1, 1},
      {"capitals still without action", 100, Typed("JKFBQ"), 1, 1, 1},
  };
  for (const Case& c : cases) {
    screen_ = console::Screen();
    ViewerState state = Run(Numbered(c.lines), c.lines, c.keys);
    EXPECT_EQ(state, (ViewerState{c.lines, c.top, c.left, c.redraws})) << c.what;
    std::vector<std::string> lines = NumberedLines(c.lines);
    ExpectView(lines, c.top, c.left);
  }
}

TEST_F(ViewerTest, EndShowsTheLastLineOnRow24) {
  Run(Numbered(100), 100, {kEnd});
  EXPECT_EQ(Row(2), Window(LineText(78)));
  EXPECT_EQ(Row(24), Window(LineText(100)));
  EXPECT_EQ(Cells(1, 60, 14), " 100 : 78 : 1 ");
}

TEST_F(ViewerTest, RightPastALinesEnd) {
  const std::string longLine(85, 'x');
  const std::string bytes = "abc\r\nabcdef\r\n" + longLine + "\r\n\r\n";
  Run(bytes, 4, {kRight});
  EXPECT_EQ(Row(2), Window("bc"));
  EXPECT_EQ(Row(3), Window("bcdef"));
  EXPECT_EQ(Row(4), std::string(80, 'x'));
  screen_ = console::Screen();
  Run(bytes, 4, Repeat(kRight, 3));
  EXPECT_EQ(Row(2), std::string(80, ' '));  // leftColumn 4 is past "abc"
  EXPECT_EQ(Row(3), Window("def"));
  EXPECT_EQ(Row(4), std::string(80, 'x'));
  screen_ = console::Screen();
  Run(bytes, 4, Repeat(kRight, 6));
  EXPECT_EQ(Row(4), Window(std::string(79, 'x')));
  EXPECT_EQ(Row(5), std::string(80, ' '));  // the empty line
}

TEST_F(ViewerTest, HomeShowsLineOneAtTheSameColumnAndRowOneTheFieldAlone) {
  const Keys toLine500 = Repeat(kPgDn, 21) + Repeat(kDown, 16);  // 1 + 21 * 23 + 16
  ViewerState state = Run(Numbered(1000), 1000, toLine500 + Repeat(kRight, 6));
  ASSERT_EQ(state.topLine, 500);
  EXPECT_EQ(Cells(1, 60, 16), " 1000 : 500 : 7 ");
  screen_ = console::Screen();
  state = Run(Numbered(1000), 1000, toLine500 + Repeat(kRight, 6) + Keys{kHome});
  EXPECT_EQ(state.topLine, 1);
  EXPECT_EQ(state.leftColumn, 7);
  EXPECT_EQ(Cells(1, 60, 14), " 1000 : 1 : 7 ");
  // Where the longer field held "7 ", row 1 is as it was prepared.
  ExpectBlank(1, 74, 7, kPreparedAttr);
  ExpectView(NumberedLines(1000), 1, 7);
}

TEST_F(ViewerTest, PositionFieldOneColumnShorterAfter100To99) {
  Run(Numbered(200), 200, Repeat(kDown, 99) + Keys{kUp});
  EXPECT_EQ(Cells(1, 60, 14), " 200 : 99 : 1 ");
  ExpectAttrs(1, 69, 1, kTopAttr);
  ExpectAttrs(1, 71, 3, kLeftAttr);
  // The blank that ended the longer field is gone: row 1 holds the field alone.
  ExpectBlank(1, 74, 7, kPreparedAttr);
  screen_ = console::Screen();
  Run(Numbered(200), 200, Repeat(kDown, 98));
  EXPECT_EQ(Cells(1, 60, 14), " 200 : 99 : 1 ");
  ExpectBlank(1, 74, 1, kPreparedAttr);
}

// A field wider than the 21 columns from 60 to 80 ends at column 80; a
// narrower one after it gives the cells before its start back to row 1's
// prepared blanks. The text rows are never written by the field.
TEST_F(ViewerTest, WidePositionFieldEndsAtColumn80) {
  constexpr int kLines = 1200000;
  std::string bytes;
  for (int n = 1; n <= kLines; ++n) bytes += std::to_string(n) + "\r\n";
  NoKeys();
  Viewer viewer(screen_, ViewedFile(bytes), title_, texts_);
  viewer.IndexLines(keyboard_);
  ASSERT_EQ(viewer.State().lineCount, kLines);
  EXPECT_EQ(Cells(1, 60, 9), " 1200000 ");
  viewer.StartDisplay();
  ASSERT_TRUE(viewer.HandleKey(kEnd, keyboard_));
  viewer.Redraw();
  // 23 columns: " 1200000 " ":" " 1199978 " ":" " 1 ", from column 58.
  ASSERT_EQ(viewer.State().topLine, 1199978);
  EXPECT_EQ(Cells(1, 58, 23), " 1200000 : 1199978 : 1 ");
  ExpectBlank(1, 1, 57, kPreparedAttr);
  ExpectAttrs(1, 58, 9, kCountAttr);
  ExpectAttrs(1, 67, 1, kColonAttr);
  ExpectAttrs(1, 68, 9, kTopAttr);
  ExpectAttrs(1, 77, 1, kColonAttr);
  ExpectAttrs(1, 78, 3, kLeftAttr);
  EXPECT_EQ(Row(2), Window("1199978"));
  EXPECT_EQ(Row(24), Window("1200000"));
  for (int row = 2; row <= 24; ++row) ExpectAttrs(row, 1, 80, kTextAttr);
  EXPECT_EQ(screen_.State().row, 2);  // the line end after column 80
  EXPECT_EQ(screen_.State().column, 1);

  // Home: 17 columns from 60; columns 58 and 59 as row 1 was prepared.
  ASSERT_TRUE(viewer.HandleKey(kHome, keyboard_));
  viewer.Redraw();
  EXPECT_EQ(Cells(1, 60, 17), " 1200000 : 1 : 1 ");
  ExpectBlank(1, 1, 59, kPreparedAttr);
  EXPECT_EQ(screen_.At(1, 58).character, 0);
  EXPECT_EQ(Row(2), Window("1"));

  // Sideways to five digits: 27 columns from 54, then back.
  for (int i = 1; i < 10000; ++i) viewer.HandleKey(kRight, keyboard_);
  ASSERT_TRUE(viewer.HandleKey(kEnd, keyboard_));
  viewer.Redraw();
  EXPECT_EQ(Cells(1, 54, 27), " 1200000 : 1199978 : 10000 ");
  ExpectBlank(1, 1, 53, kPreparedAttr);
  for (int row = 2; row <= 24; ++row) EXPECT_EQ(Row(row), std::string(80, ' ')) << row;
  ASSERT_TRUE(viewer.HandleKey(kLeft, keyboard_));  // 9999: one column narrower
  viewer.Redraw();
  EXPECT_EQ(Cells(1, 55, 26), " 1200000 : 1199978 : 9999 ");
  ExpectBlank(1, 1, 54, kPreparedAttr);

  // A search's prompt and its message end before a field that starts left
  // of column 60, and leave the field whole.
  test::ScriptedKeyboard typed({Key::Character('z'), kEnter});
  viewer.HandleKey(Key::Character('/'), typed);
  EXPECT_TRUE(viewer.ShowsSearchMessage());
  EXPECT_EQ(Cells(1, 1, 12), "Not found: z");
  EXPECT_EQ(Cells(1, 55, 26), " 1200000 : 1199978 : 9999 ");
  ExpectAttrs(1, 55, 9, kCountAttr);
  viewer.Leave();
}

// With standard output redirected the texts go there as bytes: a redraw
// writes every row, each followed by the position field.
TEST_F(ViewerTest, RedirectedRedrawWritesTheFieldAfterEveryRow) {
  base::File viewed = ViewedFile(Numbered(3));
  const std::string outPath = folder_.PathOf("out.txt");
  const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(out, 0);
  const int saved = ::dup(STDOUT_FILENO);
  ::fflush(stdout);
  ::dup2(out, STDOUT_FILENO);
  NoKeys();
  {
    console::RedirectedOutput redirected;
    console::Screen screen(&redirected);
    Viewer viewer(screen, std::move(viewed), title_, texts_);
    viewer.IndexLines(keyboard_);
    viewer.StartDisplay();
    viewer.Leave();
    redirected.Flush();
  }
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(out);
  const std::string bytes = folder_.Read("out.txt");
  const std::string field = " 3 : 1 : 1 \r\n";
  size_t fields = 0;
  for (size_t at = bytes.find(field); at != std::string::npos; at = bytes.find(field, at + 1))
    ++fields;
  EXPECT_EQ(fields, 23u);
  EXPECT_NE(bytes.find(Window(LineText(1)) + field), std::string::npos);
}

TEST_F(ViewerTest, EscDuringIndexing) {
  struct Case {
    int looksBeforeEsc;
    Keys keys;
    int32_t top;
    int64_t redraws;
  } cases[] = {
      {4, {}, 1, 1},
      {4, {kPgDn}, 1, 1},
      {4, {kEnd}, 1, 1},
      {4, Repeat(kDown, 10), 5, 5},
      {4, Repeat(kDown, 4) + Keys{kPgDn}, 5, 5},
      {0, {kDown}, 1, 1},  // Esc waiting before the pass: one line indexed
  };
  for (const bool known : {false, true}) {
    for (const Case& c : cases) {
      screen_ = console::Screen();
      ViewerState state = Run(Numbered(100), c.looksBeforeEsc, Keys{kEsc} + c.keys, known);
      EXPECT_EQ(state, (ViewerState{c.looksBeforeEsc + 1, c.top, 1, c.redraws})) << known;
      // The rows still show 23 lines read on from the top line.
      ExpectView(NumberedLines(100), c.top);
    }
  }
}

TEST_F(ViewerTest, FileWithoutLinesShowsTheEmptyView) {
  for (const std::string& bytes : {""s, "\x1a"s,
                                   "\x1a"
                                   "after the end\r\n"s}) {
    screen_ = console::Screen();
    ViewerState state =
        Run(bytes, 0, {kDown, kUp, kPgDn, kEnd, kPgUp, kHome, kRight, kLeft, kEnter, kSpace});
    // Down, Up, PgDn, End, Enter and Space change nothing and do not redraw.
    EXPECT_EQ(state, (ViewerState{0, 1, 1, 5})) << bytes;
    ExpectView({}, 1);
    EXPECT_EQ(Cells(1, 60, 11), " 0 : 1 : 1 ");
    EXPECT_TRUE(FileClosed());
  }
}

TEST_F(ViewerTest, TabsWidenOverTheWholeLine) {
  struct Case {
    std::string line;
    int left;
    std::string window;
  } cases[] = {
      {"a\tb", 1, "a       b"},
      {"1234567\tX", 1, "1234567 X"},
      {"12345678\tX", 1, "12345678        X"},
      {"\t\tX", 1, std::string(16, ' ') + "X"},
      {"\tX", 5, "    X"},
      {"\tX", 9, "X"},
      {"\tX", 10, ""},
      {std::string(100, 'a') + "\tZ", 90, std::string(11, 'a') + "    Z"},
      {std::string(75, 'a') + "\tZ\tY", 1, std::string(75, 'a') + "     "},
      {std::string(75, 'a') + "\tZ\tY", 6, std::string(70, 'a') + "     Z"},
  };
  for (const Case& c : cases) {
    screen_ = console::Screen();
    Run(c.line + "\r\n", 1, Repeat(kRight, c.left - 1));
    EXPECT_EQ(Row(2), Window(c.window)) << c.line << " from " << c.left;
  }
}

TEST_F(ViewerTest, TextRowsNeverAct) {
  const std::vector<std::string> lines = {
      "a", "\x0c page", "b\x07\x0b\x1c\x1d\x1e\x1f", "x\n\ry", "\x1b[2J\x7f\xff\xdb", "last\x0c"};
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  bytes.pop_back();
  bytes.pop_back();  // the last line ends at the end of the file
  ViewerState state = Run(bytes, int(lines.size()), {kDown});
  EXPECT_EQ(state.lineCount, 6);
  // Every line on its own row, form feeds included, nothing replaced.
  ExpectView(lines, 2);
  EXPECT_EQ(screen_.State().clears, 0u);
  EXPECT_EQ(screen_.State().bells, 0u);
  EXPECT_EQ(Row(25), Window("The Viewed Document"));
  ExpectAttrs(25, 1, 80, kTitleAttr);
}

TEST_F(ViewerTest, ExactPositionsWhateverTheLineEnds) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<int64_t> entries;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF", "ab\r\n\r\nabc\r\n", {1, 5, 7}, {"ab", "", "abc"}},
      {"CR only", "ab\rcd\r\ref\r", {1, 4, 7, 8}, {"ab", "cd", "", "ef"}},
      {"code 0", "a\0b\r\n\0\0c\r\nd"s, {1, 6, 11}, {"ab", "c", "d"}},
      {"code 0 inside the line end", "a\r\0\nb\r\nc"s, {1, 5, 8}, {"a", "b", "c"}},
      // A CR right after a lone LF is a character of the line.
      {"lone LF", "x\ny\r\nz\n\r\nw", {1, 6}, {"x\ny", "z\n\r\nw"}},
      {"CR CR LF", "a\r\r\nb", {1, 3, 5}, {"a", "", "b"}},
      {"code 26 ends the data", "a\r\nb\x1a\r\nc\r\n", {1, 4}, {"a", "b"}},
  };
  for (const Case& c : cases) {
    screen_ = console::Screen();
    NoKeys();
    Viewer viewer(screen_, ViewedFile(c.bytes), title_, texts_);
    viewer.IndexLines(keyboard_);
    ASSERT_EQ(viewer.Index().Count(), int32_t(c.entries.size())) << c.what;
    for (size_t i = 0; i < c.entries.size(); ++i)
      EXPECT_EQ(viewer.Index().At(int32_t(i + 1)), c.entries[i]) << c.what << " entry " << i + 1;
    // Every line drawn from its entry shows that line first.
    viewer.StartDisplay();
    for (int32_t top = 1; top <= viewer.State().lineCount; ++top) {
      ASSERT_EQ(viewer.State().topLine, top);
      std::vector<std::string> rest(c.lines.begin() + (top - 1), c.lines.end());
      ExpectView(rest, 1);
      if (viewer.HandleKey(kDown, keyboard_)) viewer.Redraw();
    }
    viewer.Leave();
  }
}

TEST_F(ViewerTest, MoreThan16000Lines) {
  constexpr int kLines = 20000;
  ViewerState state = Run(Numbered(kLines), kLines, {kEnd});
  EXPECT_EQ(state, (ViewerState{kLines, kLines - 22, 1, 2}));
  EXPECT_EQ(Row(2), Window(LineText(kLines - 22)));
  EXPECT_EQ(Row(24), Window(LineText(kLines)));
  EXPECT_EQ(Cells(1, 60, 19), " 20000 : 19978 : 1 ");
  screen_ = console::Screen();
  state = Run(Numbered(kLines), kLines, {kEnd, kDown, kDown, kPgUp});
  EXPECT_EQ(state.topLine, kLines - 22 + 2 - 23);
  ExpectView(NumberedLines(kLines), kLines - 43);
}

TEST_F(ViewerTest, LeftColumnStopsAt32767) {
  std::string longLine;
  for (int i = 0; i < 33000; ++i) longLine += char('a' + i % 26);
  NoKeys();
  Viewer viewer(screen_, ViewedFile(longLine + "\r\nshort\r\n"), title_, texts_);
  viewer.IndexLines(keyboard_);
  viewer.StartDisplay();
  for (int i = 1; i < Viewer::kMaxLeftColumn; ++i) ASSERT_TRUE(viewer.HandleKey(kRight, keyboard_));
  EXPECT_EQ(viewer.State().leftColumn, 32767);
  EXPECT_FALSE(viewer.HandleKey(kRight, keyboard_));
  EXPECT_EQ(viewer.State().leftColumn, 32767);
  viewer.Redraw();
  EXPECT_EQ(Row(2), Window(longLine, 32767));
  EXPECT_EQ(Row(3), std::string(80, ' '));
  EXPECT_EQ(Cells(1, 60, 15), " 2 : 1 : 32767 ");
  EXPECT_TRUE(viewer.HandleKey(kLeft, keyboard_));
  EXPECT_EQ(viewer.State().leftColumn, 32766);
  viewer.Leave();
}

// The cells a UTF-8 text shows (blanks after it up to `width`).
std::vector<console::CellCharacter> Utf8Cells(std::string_view text,
                                              console::ClusterTable& clusters, size_t width = 80) {
  std::vector<console::CellCharacter> cells;
  document::CellsOf(text, document::Encoding::kUtf8, clusters, cells);
  cells.resize(width, ' ');
  return cells;
}

// A UTF-8 extract: a cluster is one cell (its code page 437 code, itself,
// or the screen's cell of its characters), a wide character two, a byte that
// is not UTF-8 one cell of its glyph; the line window, leftColumn and the
// tab stops count columns, and so does the title's cut at 80, which never
// splits a wide character. A wide character cut by the window's left edge
// shows as the stand-in.
TEST_F(ViewerTest, Utf8LinesAndTitleCountColumns) {
  encoding_ = document::Encoding::kUtf8;
  // c a f é, a blank, a CJK character (columns 6 and 7), zhe, a tab from
  // column 9 to 17, X, the byte E9 (not UTF-8), y, e and a combining acute.
  const std::string line = "caf\xC3\xA9 \xE4\xB8\xAD\xD0\xB6\tX\xE9ye\xCC\x81";
  std::string eAcute;
  for (int i = 0; i < 90; ++i) eAcute += "\xC3\xA9";  // 90 characters, 180 bytes
  title_.clear();
  for (int i = 0; i < 85; ++i) title_ += "\xD0\xB6";
  const console::CellCharacter zhe = console::kBeyondCodePage + 0x436;
  const console::CellCharacter wide = console::kBeyondCodePage + 0x4E2D;
  const console::CellCharacter acute = screen_.Clusters().CellOf(U"e\u0301");
  const console::CellCharacter right = console::kContinuation;
  auto row = [](std::vector<console::CellCharacter> cells) {
    cells.resize(80, ' ');
    return cells;
  };
  struct Step {
    Keys keys;
    int32_t left;
    std::vector<console::CellCharacter> row2;
  } steps[] = {
      {{}, 1, row({'c', 'a', 'f', 130, ' ', wide, right, zhe,  ' ', ' ',
                   ' ', ' ', ' ', ' ', ' ', ' ',  'X',   0xE9, 'y', acute})},
      {Repeat(kRight, 5), 6,
       row({wide, right, zhe, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 'X', 0xE9, 'y', acute})},
      {Repeat(kRight, 6), 7,
       row({console::kStandInCode, zhe, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 'X', 0xE9, 'y',
            acute})},
      {Repeat(kRight, 16), 17, row({'X', 0xE9, 'y', acute})},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.left);
    const ViewerState state = Run(line + "\r\n" + eAcute + "\r\n", 2, step.keys);
    EXPECT_EQ(state.leftColumn, step.left);
    EXPECT_EQ(RowCells(2), step.row2);
    // 90 characters of two bytes: 80 of them fill the row.
    EXPECT_EQ(RowCells(3),
              Utf8Cells(eAcute.substr(2 * size_t(step.left - 1), 160), screen_.Clusters()));
    ExpectAttrs(2, 1, 80, kTextAttr);
  }
  // The title row: its first 80 columns.
  EXPECT_EQ(RowCells(25), std::vector<console::CellCharacter>(80, zhe));
  ExpectAttrs(25, 1, 80, kTitleAttr);
  title_ = "Caf\xC3\xA9";
  Run("x\r\n", 1, {});
  EXPECT_EQ(RowCells(25), Utf8Cells(title_, screen_.Clusters()));
  // A after 40 CJK characters: the 40th would end in column 81.
  title_ = "a";
  for (int i = 0; i < 40; ++i) title_ += "\xE4\xB8\xAD";
  Run("x\r\n", 1, {});
  EXPECT_EQ(RowCells(25), Utf8Cells(title_.substr(0, 1 + 39 * 3), screen_.Clusters()));
}

TEST_F(ViewerTest, MissingFileIsFileNotFound) {
  EXPECT_EQ(test::ErrorOf([&] {
              TextViewer(screen_, base::File::OpenForReading(folder_.PathOf("absent.txt")), title_,
                         keyboard_, texts_);
            }),
            base::kFileNotFound);
}

// --- Search: the prompt on row 1, the search both ways and again, the case
// rule, the highlight, the left column following a match.

constexpr int kPromptAttr = AttributeOf(Viewer::kPromptLayout.colors);
constexpr int kHighlightAttr = AttributeOf(Viewer::kHighlightColors);
const Key kSlash = Key::Character('/'), kQuestion = Key::Character('?'),
          kNext = Key::Character('n'), kPrevious = Key::Character('N');

class ViewerSearchTest : public ViewerTest {
 protected:
  // A viewer on the lines (each ended by CR LF), indexed and showing its first view.
  Viewer& Open(const std::vector<std::string>& lines) {
    lines_ = lines;
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return OpenBytes(bytes);
  }
  Viewer& OpenBytes(const std::string& bytes) {
    if (viewer_) viewer_->Leave();
    NoKeys();
    viewer_.emplace(screen_, ViewedFile(bytes), title_, texts_, encoding_);
    viewer_->IndexLines(keyboard_);
    viewer_->StartDisplay();
    return *viewer_;
  }
  // Hands the viewer a key, with `then` the keys the keyboard holds after
  // it (which it must all take), and redraws when the key asks for it.
  bool Press(Key key, const Keys& then = {}) {
    test::ScriptedKeyboard keyboard(then);
    const bool redraw = viewer_->HandleKey(key, keyboard);
    EXPECT_EQ(keyboard.Left(), 0u) << "keys left unread";
    if (redraw) viewer_->Redraw();
    return redraw;
  }
  // The key, the text typed at the prompt, Enter.
  bool SearchFor(Key key, std::string_view text) {
    return Press(key, test::Typed(text) + Keys{kEnter});
  }
  // Rows 2-24 show the lines from `top` on (their characters; the highlight aside).
  void ExpectLines(int32_t top) const {
    for (int row = 2; row <= 24; ++row) {
      const size_t i = size_t(top - 1 + row - 2);
      EXPECT_EQ(Row(row), Window(i < lines_.size() ? lines_[i] : "")) << "row " << row;
    }
  }
  int32_t Top() const { return viewer_->State().topLine; }
  int32_t Left() const { return viewer_->State().leftColumn; }
  // Row 1 left of the field as the viewer leaves it when no message shows.
  void ExpectPromptColumnsBlank() const { ExpectBlank(1, 1, 59, kPreparedAttr); }
  // The attributes of a row: the highlight on columns [from, to) only.
  void ExpectHighlight(int row, std::vector<std::pair<int, int>> spans) const {
    for (int c = 1; c <= 80; ++c) {
      bool lit = false;
      for (auto [from, to] : spans) lit = lit || (c >= from && c < to);
      EXPECT_EQ(Attr(row, c), lit ? kHighlightAttr : kTextAttr) << "row " << row << " column " << c;
    }
  }

  std::optional<Viewer> viewer_;
  std::vector<std::string> lines_;
};

// Lines "line 1" to "line 100", with apples on lines 10, 40 and 70.
std::vector<std::string> Orchard() {
  std::vector<std::string> lines;
  for (int n = 1; n <= 100; ++n) lines.push_back("line " + std::to_string(n));
  lines[9] += " an apple";
  lines[39] += " apple pie";
  lines[69] += " Apple tree";
  return lines;
}

TEST_F(ViewerSearchTest, ThePromptEditsOnRowOneAndEscPutsTheRowBack) {
  Open(Orchard());
  const auto before = screen_.State().cells;
  // Mid-prompt: the lead, the text, the cursor after it, all in the field's cyan.
  {
    test::ScriptedKeyboard keyboard(test::Typed("lix") + Keys{console::keys::kBackspace} +
                                    test::Typed("ne"));
    EXPECT_THROW(viewer_->HandleKey(kSlash, keyboard), base::NormalEnd);
  }
  EXPECT_EQ(Cells(1, 1, 59), "/line" + std::string(54, ' '));
  ExpectAttrs(1, 1, 59, kPromptAttr);
  EXPECT_EQ(Cells(1, 60, 13), " 100 : 1 : 1 ");
  EXPECT_TRUE(screen_.State().cursorVisible);
  EXPECT_EQ(screen_.State().row, 1);
  EXPECT_EQ(screen_.State().column, 6);
  // Esc: row 1 as it was, no redraw, the cursor hidden again.
  screen_ = console::Screen();
  Open(Orchard());
  EXPECT_FALSE(Press(kQuestion, test::Typed("apple") + Keys{kEsc}));
  EXPECT_TRUE(screen_.State().cells == before);
  EXPECT_FALSE(screen_.State().cursorVisible);
  EXPECT_EQ(Top(), 1);
  // Enter on an empty text searches nothing.
  EXPECT_FALSE(Press(kSlash, {kEnter}));
  EXPECT_TRUE(screen_.State().cells == before);
}

TEST_F(ViewerSearchTest, ForwardBackwardAgainAndNotFound) {
  Open(Orchard());
  struct Step {
    const char* what;
    std::function<bool()> act;
    int32_t top;
    bool message;  // row 1 says the text was not found
  } steps[] = {
      {"/apple", [&] { return SearchFor(kSlash, "apple"); }, 10, false},
      {"n", [&] { return Press(kNext); }, 40, false},
      {"n", [&] { return Press(kNext); }, 70, false},
      {"n past the last", [&] { return Press(kNext); }, 70, true},
      {"N goes back", [&] { return Press(kPrevious); }, 40, false},
      {"N again", [&] { return Press(kPrevious); }, 10, false},
      {"N before the first", [&] { return Press(kPrevious); }, 10, true},
      {"?pie from line 10", [&] { return SearchFor(kQuestion, "pie"); }, 10, true},
      {"End, then ?pie", [&] { return Press(console::keys::kEnd) && SearchFor(kQuestion, "pie"); },
       40, false},
      {"n goes on backward", [&] { return Press(kNext); }, 40, true},
      {"N goes forward", [&] { return Press(kPrevious); }, 40, true},
      {"/line 4 finds the top line 40 itself", [&] { return SearchFor(kSlash, "line 4"); }, 40,
       false},
      {"n goes on after it", [&] { return Press(kNext); }, 41, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(Top(), step.top);
    ExpectLines(step.top);
    // The viewer keeps what its search found: the line it now shows on top.
    const SearchResult& result = viewer_->LastSearchResult();
    EXPECT_EQ(result.outcome,
              step.message ? SearchResult::Outcome::kNotFound : SearchResult::Outcome::kFound);
    EXPECT_EQ(result.line, step.message ? 0 : step.top);
    if (step.message) {
      EXPECT_EQ(Cells(1, 1, 11), "Not found: ");
      ExpectAttrs(1, 1, 59, kPromptAttr);
    } else {
      ExpectPromptColumnsBlank();
    }
  }
  // The message stands until the next key, whatever it does.
  SearchFor(kSlash, "zebra");
  ASSERT_EQ(Cells(1, 1, 16), "Not found: zebra");
  EXPECT_FALSE(Press(Key::Character('z')));
  ExpectPromptColumnsBlank();
  EXPECT_EQ(Cells(1, 60, 13), " 100 : 41 : 1");
}

// A new text is looked for from the top line itself; n after a match goes on
// from the line after it, and a backward search starts before the top line.
TEST_F(ViewerSearchTest, ANewTextIsLookedForFromTheTopLineOn) {
  Open(Orchard());
  EXPECT_TRUE(SearchFor(kSlash, "line 1"));  // on the opening view's top line
  EXPECT_EQ(Top(), 1);
  ExpectPromptColumnsBlank();
  ExpectHighlight(2, {{1, 7}});
  EXPECT_TRUE(Press(kNext));
  EXPECT_EQ(Top(), 10);
  Open(Orchard());
  SearchFor(kQuestion, "line");  // nothing before line 1
  EXPECT_EQ(Top(), 1);
  EXPECT_EQ(Cells(1, 1, 15), "Not found: line");
  Press(console::keys::kEnd);
  for (int i = 0; i < 23; ++i) Press(console::keys::kDown);
  ASSERT_EQ(Top(), 100);
  // The last line alone: / finds it; after it and before it there is none.
  EXPECT_TRUE(SearchFor(kSlash, "line 100"));
  EXPECT_EQ(Top(), 100);
  ExpectPromptColumnsBlank();
  ExpectLines(100);
  EXPECT_FALSE(Press(kNext));
  EXPECT_EQ(Cells(1, 1, 19), "Not found: line 100");
  SearchFor(kQuestion, "line 100");
  EXPECT_EQ(Top(), 100);
  EXPECT_EQ(Cells(1, 1, 19), "Not found: line 100");
  EXPECT_TRUE(SearchFor(kQuestion, "line 99"));
  EXPECT_EQ(Top(), 99);
  ExpectPromptColumnsBlank();
  // n before any search does nothing.
  Open(Orchard());
  EXPECT_FALSE(Press(kNext));
  EXPECT_FALSE(Press(kPrevious));
  ExpectPromptColumnsBlank();
}

TEST_F(ViewerSearchTest, TextsWithoutCapitalsIgnoreCaseOthersMatchExactly) {
  struct Case {
    const char* text;
    std::vector<int32_t> tops;  // from line 1: the search, then n until nothing is found
  } cases[] = {
      {"apple", {10, 40, 70}}, {"APPLE", {}}, {"Apple", {70}},
      {"apple t", {70}},       {"LINE", {}},  {"ine 7", {7, 70, 71, 72}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Open(Orchard());
    std::vector<int32_t> tops;
    for (bool found = SearchFor(kSlash, c.text) && Top() != 1; found && Top() < 73;
         found = Press(kNext) && Cells(1, 1, 9) != "Not found")
      tops.push_back(Top());
    EXPECT_EQ(tops, c.tops);
    viewer_->Leave();
  }
}

TEST_F(ViewerSearchTest, EveryPlaceOfTheTextIsHighlightedUntilEscInThePrompt) {
  Open({"first line", "aaa banana", "x\tneedle and needle", std::string(70, '-') + "needle",
        "no match here", "needle"});
  ASSERT_TRUE(SearchFor(kSlash, "ana"));
  ASSERT_EQ(Top(), 2);
  ExpectHighlight(2, {{6, 11}});  // "anana": two places that overlap
  ExpectHighlight(3, {});
  ASSERT_TRUE(SearchFor(kSlash, "needle"));
  ASSERT_EQ(Top(), 3);
  ExpectHighlight(2, {{9, 15}, {20, 26}});  // after the tab, from column 9
  ExpectHighlight(3, {{71, 77}});
  ExpectHighlight(4, {});
  ExpectHighlight(5, {{1, 7}});
  EXPECT_EQ(Row(2), Window("x       needle and needle"));
  // Moved sideways: a place that begins left of the window shows its rest.
  for (int i = 0; i < 10; ++i) Press(console::keys::kRight);
  ASSERT_EQ(Left(), 11);
  ExpectHighlight(2, {{1, 5}, {10, 16}});
  ExpectHighlight(3, {{61, 67}});
  // Esc in the prompt takes the highlight off.
  EXPECT_TRUE(Press(kSlash, test::Typed("x") + Keys{kEsc}));
  for (int row = 2; row <= 24; ++row) ExpectAttrs(row, 1, 80, kTextAttr);
  // n brings it back.
  EXPECT_TRUE(Press(kNext));
  EXPECT_EQ(Top(), 4);
  ExpectHighlight(2, {{61, 67}});
}

TEST_F(ViewerSearchTest, APlaceCutByAnEdgeOfTheWindowIsHighlightedAsFarAsItShows) {
  Open({"top", "a needle", std::string(77, '-') + "needle"});
  ASSERT_TRUE(SearchFor(kSlash, "needle"));
  ASSERT_EQ(Top(), 2);
  ASSERT_EQ(Left(), 1);
  ExpectHighlight(3, {{78, 81}});  // its start at the right edge
  for (int i = 0; i < 80; ++i) Press(console::keys::kRight);
  ASSERT_EQ(Left(), 81);
  ExpectHighlight(3, {{1, 4}});  // its end at the left edge
}

TEST_F(ViewerSearchTest, LeftColumnFollowsAMatchAtColumn200AndBack) {
  Open({"top", std::string(199, '.') + "target", "a target near the start",
        std::string(205, '.') + "target", "last"});
  ASSERT_TRUE(SearchFor(kSlash, "target"));
  EXPECT_EQ(Top(), 2);
  EXPECT_EQ(Left(), 200 - Viewer::kSearchContext);
  EXPECT_EQ(Cells(2, Viewer::kSearchContext + 1, 6), "target");
  ExpectHighlight(2, {{Viewer::kSearchContext + 1, Viewer::kSearchContext + 7}});
  EXPECT_EQ(Cells(1, 60, 13), " 5 : 2 : 180 ");
  // The next place fits from column 1: back to it.
  ASSERT_TRUE(Press(kNext));
  EXPECT_EQ(Top(), 3);
  EXPECT_EQ(Left(), 1);
  ExpectHighlight(2, {{3, 9}});
  // A place already in view leaves the column as it is.
  for (int i = 0; i < 190; ++i) Press(console::keys::kRight);
  ASSERT_TRUE(Press(kNext));
  EXPECT_EQ(Top(), 4);
  EXPECT_EQ(Left(), 191);
  ExpectHighlight(2, {{16, 22}});
  ASSERT_TRUE(Press(kPrevious));
  EXPECT_EQ(Top(), 3);
  EXPECT_EQ(Left(), 1);
}

// A match out of view that ends by column 80 brings the view back to column
// 1; one that ends further right brings its context before it.
TEST_F(ViewerSearchTest, AMatchEndingByColumn80BringsColumn1) {
  const struct {
    int end;  // the match's last column
    int32_t left;
  } cases[] = {{80, 1}, {81, 81 - 5 - Viewer::kSearchContext}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.end);
    Open({"top", std::string(size_t(c.end - 6), '.') + "target"});
    for (int i = 0; i < 100; ++i) Press(console::keys::kRight);
    ASSERT_TRUE(SearchFor(kSlash, "target"));
    EXPECT_EQ(Top(), 2);
    EXPECT_EQ(Left(), c.left);
    ExpectHighlight(2, {{c.end - 5 - c.left + 1, c.end - c.left + 2}});
  }
}

// Whatever a search moves, row 1 then holds the field alone: no digits of a
// longer field stay after its end.
TEST_F(ViewerSearchTest, RowOneHoldsTheFieldAloneAfterASearchMovesTheView) {
  std::vector<std::string> lines = NumberedLines(360);
  lines[0] = "KELVARN READER";
  lines[199] = std::string(199, '.') + "target";
  lines[200] = "a target";
  Open(lines);
  const struct {
    const char* what;
    std::function<bool()> act;
    std::string field;
  } steps[] = {
      {"End", [&] { return Press(console::keys::kEnd); }, " 360 : 338 : 1 "},
      {"?KELVARN READER", [&] { return SearchFor(kQuestion, "KELVARN READER"); }, " 360 : 1 : 1 "},
      {"/target", [&] { return SearchFor(kSlash, "target"); }, " 360 : 200 : 180 "},
      {"n", [&] { return Press(kNext); }, " 360 : 201 : 1 "},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_TRUE(step.act());
    const int end = Viewer::kFieldColumn + int(step.field.size());
    EXPECT_EQ(Cells(1, Viewer::kFieldColumn, int(step.field.size())), step.field);
    ExpectPromptColumnsBlank();
    ExpectBlank(1, end, console::kColumns + 1 - end, kPreparedAttr);
  }
}

// A match that starts beyond the farthest column the view reaches: the view
// goes as far as it can, and row 1 says where the match is until the next key.
TEST_F(ViewerSearchTest, AMatchBeyondTheViewsReachIsToldOnRowOne) {
  constexpr int64_t kLast = Viewer::kLastReachableColumn;
  const struct {
    int64_t column;  // where "target" starts
    std::string message;
  } cases[] = {
      {kLast - 5, ""},  // wholly in the last view
      {kLast, ""},      // its first character in column 80
      {kLast + 1, "Found at column 32847, beyond column 32846"},
      {40001, "Found at column 40001, beyond column 32846"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    Open({"top", std::string(size_t(c.column - 1), '.') + "target", "last"});
    ASSERT_TRUE(SearchFor(kSlash, "target"));
    EXPECT_EQ(Top(), 2);
    EXPECT_EQ(Left(), Viewer::kMaxLeftColumn);
    EXPECT_EQ(Cells(1, 60, 15), " 3 : 2 : 32767 ");
    EXPECT_EQ(viewer_->ShowsSearchMessage(), !c.message.empty());
    if (c.message.empty()) {
      ExpectPromptColumnsBlank();
      const int at = int(c.column - Viewer::kMaxLeftColumn) + 1;
      ExpectHighlight(2, {{at, std::min(at + 6, 81)}});
      continue;
    }
    EXPECT_EQ(Cells(1, 1, 59), c.message + std::string(59 - c.message.size(), ' '));
    ExpectAttrs(1, 1, 59, kPromptAttr);
    ExpectHighlight(2, {});
    EXPECT_FALSE(Press(Key::Character('z')));
    ExpectPromptColumnsBlank();
    EXPECT_EQ(Cells(1, 60, 15), " 3 : 2 : 32767 ");
  }
}

// The message stands left of a field that the match's position moves to
// column 58, and the next key gives those columns back, the field whole.
TEST_F(ViewerSearchTest, TheMessageOfAMatchBeyondReachEndsBeforeTheFieldItMoves) {
  std::string bytes;
  for (int n = 1; n <= 100000; ++n)
    bytes += (n == 5000 ? std::string(40000, '.') + "target" : std::to_string(n)) + "\r\n";
  OpenBytes(bytes);
  ASSERT_TRUE(SearchFor(kSlash, "target"));
  const std::string field = " 100000 : 5000 : 32767 ";
  EXPECT_EQ(Cells(1, 58, 23), field);
  const std::string message = "Found at column 40001, beyond column 32846";
  EXPECT_EQ(Cells(1, 1, 57), message + std::string(57 - message.size(), ' '));
  ExpectAttrs(1, 1, 57, kPromptAttr);
  EXPECT_FALSE(Press(Key::Character('z')));
  ExpectBlank(1, 1, 57, kPreparedAttr);
  EXPECT_EQ(Cells(1, 58, 23), field);
  ExpectAttrs(1, 58, 8, kCountAttr);
  // Home: the field from column 60 again, the two columns before it as prepared.
  ASSERT_TRUE(Press(console::keys::kHome));
  EXPECT_EQ(Cells(1, 60, 20), " 100000 : 1 : 32767 ");
  ExpectPromptColumnsBlank();
}

// In a UTF-8 extract the match's column, the left column it brings and the
// highlight count characters; the text is typed in code page 437 codes.
TEST_F(ViewerSearchTest, Utf8MatchesCountCharacters) {
  encoding_ = document::Encoding::kUtf8;
  std::string before;
  for (int i = 0; i < 150; ++i) before += "\xC3\xA9";  // 150 characters, 300 bytes
  Open({"top", before + "target", "un caf\xC3\xA9 cr\xC3\xA8me", "caf\x82 in bytes", "last"});
  ASSERT_TRUE(SearchFor(kSlash, "target"));
  EXPECT_EQ(Top(), 2);
  EXPECT_EQ(Left(), 151 - Viewer::kSearchContext);
  EXPECT_EQ(RowCells(2, Viewer::kSearchContext + 1, 6), Utf8Cells("target", screen_.Clusters(), 6));
  ExpectHighlight(2, {{Viewer::kSearchContext + 1, Viewer::kSearchContext + 7}});
  // café and crème, typed with the keys of codes 130 and 138: columns 4 to 7
  // and 9 to 13.
  ASSERT_TRUE(SearchFor(kSlash, "caf\x82"));
  EXPECT_EQ(Top(), 3);
  EXPECT_EQ(Left(), 1);
  ExpectHighlight(2, {{4, 8}});
  ASSERT_TRUE(SearchFor(kQuestion, "cr\x8Ame"));
  EXPECT_EQ(Top(), 3);
  ExpectHighlight(2, {{9, 14}});
  // The byte 0x82 of line 4 shows as é but is not the character é.
  EXPECT_EQ(screen_.At(3, 4).character, 0x82u);
  ASSERT_TRUE(SearchFor(kSlash, "\x82"));
  ExpectHighlight(2, {{7, 8}});  // the é of café, not the è
  ExpectHighlight(3, {});        // nor the byte
  EXPECT_FALSE(Press(kNext));    // none further on
  EXPECT_EQ(Top(), 3);
}

// A UTF-8 text without capitals finds every script's letters in any case;
// the match's columns count wide characters as two, its highlight covers
// both their cells and whole clusters, the view moves to it by columns, and
// a match never takes half of a cluster.
TEST_F(ViewerSearchTest, Utf8SearchFoldsEveryLetterAndCountsColumns) {
  encoding_ = document::Encoding::kUtf8;
  std::string wide;
  for (int i = 0; i < 75; ++i) wide += "\xE4\xB8\xAD";  // 75 CJK characters, 150 columns
  Open({"top", "Dr. \xC3\x96lmann, \xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91", wide + "Ende",
        "cafe\xCC\x81 and cafe", "\xE6\x97\xA5\xE6\x9C\xAC x \xE6\x97\xA5\xE6\x9C\xAC"});
  auto search = [&](Key key, std::u32string_view text) {
    return Press(key, test::TypedCharacters(text) + Keys{kEnter});
  };
  ASSERT_TRUE(search(kSlash, U"\u00F6lmann"));  // ölmann
  EXPECT_EQ(Top(), 2);
  ExpectHighlight(2, {{5, 11}});
  ASSERT_TRUE(search(kSlash, U"\u03C3\u03BF\u03C6\u03B9\u03B1"));  // σοφια: ΣΟΦΙΑ
  ExpectHighlight(2, {{13, 18}});
  search(kSlash, U"\u00D6LMANN");  // a capital: exactly
  EXPECT_TRUE(viewer_->ShowsSearchMessage());
  EXPECT_EQ(Top(), 2);
  // Beyond 150 columns of wide characters: the view moves by columns.
  ASSERT_TRUE(search(kSlash, U"ende"));
  EXPECT_EQ(Top(), 3);
  EXPECT_EQ(Left(), 151 - Viewer::kSearchContext);
  ExpectHighlight(2, {{Viewer::kSearchContext + 1, Viewer::kSearchContext + 5}});
  // e alone is no match in the e with its acute; the whole cluster is.
  ASSERT_TRUE(search(kSlash, U"e\u0301"));
  EXPECT_EQ(Top(), 4);
  EXPECT_EQ(Left(), 1);
  ExpectHighlight(2, {{4, 5}});
  ASSERT_TRUE(search(kSlash, U"cafe"));
  EXPECT_EQ(Top(), 4);
  ExpectHighlight(2, {{10, 14}});  // not café
  // Wide characters highlighted in both their cells.
  ASSERT_TRUE(search(kSlash, U"\u65E5\u672C"));
  EXPECT_EQ(Top(), 5);
  ExpectHighlight(2, {{1, 5}, {8, 12}});
}

TEST_F(ViewerSearchTest, TheExtendedKeysOfTheSearchCharactersCodesDoNothing) {
  Open(Orchard());
  SearchFor(kSlash, "apple");
  const auto before = screen_.State().cells;
  const ViewerState state = viewer_->State();
  for (int code : {'/', '?', 'n', 'N'}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(Press(Key::Extended(static_cast<ScanCode>(code))));
  }
  EXPECT_TRUE(screen_.State().cells == before);
  EXPECT_EQ(viewer_->State(), state);
}

TEST_F(ViewerSearchTest, EscDuringALongSearchLeavesTheView) {
  std::string bytes;
  while (bytes.size() < 4 * base::kFileBlockSize) bytes += "a long file without the word\r\n";
  bytes += "zebra\r\n";
  OpenBytes(bytes);
  ASSERT_TRUE(Press(kPgDn));
  const auto before = screen_.State().cells;
  // Esc at the first look, between the first and the second block.
  EXPECT_TRUE(Press(kSlash, test::Typed("zebra") + Keys{kEnter, kEsc}));
  EXPECT_EQ(Top(), 24);
  ExpectPromptColumnsBlank();
  // Only the view was drawn again (the highlight of the new text): the same cells.
  EXPECT_TRUE(screen_.State().cells == before);
  // Without Esc it finds the last line.
  EXPECT_TRUE(Press(kNext));
  EXPECT_EQ(Top(), viewer_->State().lineCount);
  EXPECT_EQ(Row(2), Window("zebra"));
  ExpectHighlight(2, {{1, 6}});
}

// --- The keys beside the search: a number for g and %, the end of the
// longest line, from page to page, the key help.

class ViewerKeysTest : public ViewerSearchTest {
 protected:
  // A screen's cells, cursor and colours, to be compared whole.
  struct Shown {
    std::array<console::ScreenCell, console::kCells> cells;
    int row, column, foreground, background;
    bool cursorVisible;
    bool operator==(const Shown&) const = default;
  };
  Shown Now() const {
    const console::ScreenState& s = screen_.State();
    return {s.cells, s.row, s.column, s.foreground, s.background, s.cursorVisible};
  }
  // Whether a row shows the text from some column on.
  bool RowHolds(int row, std::string_view text) const {
    return Row(row).find(text) != std::string::npos;
  }
};

TEST_F(ViewerKeysTest, TheNumberShowsOnRowOneWhileTypedAndEscForgetsIt) {
  Open(NumberedLines(100));
  const Shown before = Now();
  EXPECT_FALSE(Press(Key::Character('1')));
  EXPECT_FALSE(Press(Key::Character('2')));
  EXPECT_EQ(viewer_->NumberTyped(), "12");
  EXPECT_EQ(Cells(1, 1, 59), "12" + std::string(57, ' '));
  ExpectAttrs(1, 1, 59, kPromptAttr);
  EXPECT_EQ(Cells(1, 60, 13), " 100 : 1 : 1 ");  // the field stays
  ExpectLines(1);
  // Esc forgets it: row 1 as it was, and the viewer goes on.
  EXPECT_FALSE(Press(kEsc));
  EXPECT_FALSE(viewer_->QuitRequested());
  EXPECT_EQ(viewer_->NumberTyped(), "");
  EXPECT_TRUE(screen_.State().cells == before.cells);
  // A number then g: row 1 holds the field alone again.
  EXPECT_FALSE(Press(Key::Character('3')));
  EXPECT_FALSE(Press(Key::Character('0')));
  EXPECT_TRUE(Press(kG));
  EXPECT_EQ(Top(), 30);
  ExpectPromptColumnsBlank();
  EXPECT_EQ(Cells(1, 60, 14), " 100 : 30 : 1 ");
  // Any other key forgets the number and acts as itself.
  Press(Key::Character('7'));
  EXPECT_TRUE(Press(kDown));
  EXPECT_EQ(Top(), 31);
  ExpectPromptColumnsBlank();
  EXPECT_TRUE(Press(kG));  // alone, as Home
  EXPECT_EQ(Top(), 1);
  // The number stands over a search's message, which its first digit takes away.
  SearchFor(kSlash, "absent");
  ASSERT_TRUE(viewer_->ShowsSearchMessage());
  Press(Key::Character('4'));
  EXPECT_EQ(Cells(1, 1, 59), "4" + std::string(58, ' '));
  Press(kEsc);
  ExpectPromptColumnsBlank();
  EXPECT_FALSE(viewer_->QuitRequested());
  Press(kQ);
  EXPECT_TRUE(viewer_->QuitRequested());
}

TEST_F(ViewerKeysTest, DollarBringsTheEndOfTheLongestLineShownIntoTheLastColumn) {
  std::vector<std::string> lines = NumberedLines(100);
  lines[1] = std::string(299, 'a') + "z";     // line 2: 300 columns
  lines[2] = std::string(20, '\t') + "tabs";  // line 3: 164 columns
  lines[40] = std::string(1000, 'b') + "y";   // line 41, outside the first view
  lines[50] = std::string(40000, 'c');        // line 51: past the farthest view
  Open(lines);
  ASSERT_TRUE(Press(Key::Character('$')));
  EXPECT_EQ(Left(), 300 - 79);
  EXPECT_EQ(Cells(3, 80, 1), "z");
  EXPECT_FALSE(Press(Key::Character('$')));  // there already
  // From further right it comes back to the same column.
  for (int i = 0; i < 10; ++i) Press(Key::Character(')'));
  ASSERT_TRUE(Press(Key::Character('$')));
  EXPECT_EQ(Left(), 221);
  ASSERT_TRUE(Press(Key::Character('^')));
  EXPECT_EQ(Left(), 1);
  // Down the file: line 41 in view.
  ASSERT_TRUE(Press(kPgDn));
  ASSERT_TRUE(Press(Key::Character('$')));
  EXPECT_EQ(Left(), 1001 - 79);
  EXPECT_EQ(Cells(19, 80, 1), "y");  // line 41 on row 2 + 17
  ASSERT_TRUE(Press(kPgDn));
  ASSERT_TRUE(Press(Key::Character('$')));
  EXPECT_EQ(Left(), Viewer::kMaxLeftColumn);
  // A view of short lines: column 1.
  ASSERT_TRUE(Press(kEnd));
  ASSERT_TRUE(Press(Key::Character('$')));
  EXPECT_EQ(Left(), 1);
  EXPECT_FALSE(Press(Key::Character('$')));
  // UTF-8 text counts characters: 100 of two bytes each.
  encoding_ = document::Encoding::kUtf8;
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += "\xC3\xA9";
  Open({"top", wide});
  ASSERT_TRUE(Press(Key::Character('$')));
  EXPECT_EQ(Left(), 100 - 79);
}

TEST_F(ViewerKeysTest, BracketsGoToTheFirstLineOfTheNextAndThePreviousPage) {
  // Three pages of 30, 5 and 65 lines.
  const std::vector<int64_t> starts = {1, 31, 36};
  struct Step {
    Keys keys;
    int32_t top;
  } steps[] = {
      {Typed("]"), 31},   {Typed("]"), 36},   {Typed("]"), 36},    {Typed("["), 31},
      {Typed("["), 1},    {Typed("["), 1},    {Typed("60g["), 31}, {Typed("33g]"), 36},
      {Typed("33g["), 1}, {Typed("31g["), 1}, {Typed("30g]"), 31}, {Typed("90g]"), 78},
  };
  Open(NumberedLines(100));
  viewer_->SetPageStarts(starts);
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::PrintToString(step.top));
    for (Key key : step.keys) Press(key);
    EXPECT_EQ(Top(), step.top);
    ExpectLines(step.top);
  }
  // A move there redraws, none at either end does.
  ASSERT_FALSE(Press(Key::Character(']')));
  ASSERT_TRUE(Press(Key::Character('[')));
  // One page, or none: nothing to go to.
  for (const std::vector<int64_t>& one : {std::vector<int64_t>{1}, std::vector<int64_t>{}}) {
    Open(NumberedLines(100));
    viewer_->SetPageStarts(one);
    Press(kPgDn);
    EXPECT_FALSE(Press(Key::Character(']')));
    EXPECT_FALSE(Press(Key::Character('[')));
    EXPECT_EQ(Top(), 24);
  }
  // Pages past the lines an Esc left indexed lead nowhere.
  keyboard_ = test::ScriptedKeyboard(Repeat(kNoKey, 19) + Keys{kEsc});
  viewer_->Leave();
  viewer_.emplace(screen_, ViewedFile(Numbered(100)), title_, texts_);
  viewer_->IndexLines(keyboard_);
  viewer_->StartDisplay();
  viewer_->SetPageStarts(starts);
  EXPECT_FALSE(Press(Key::Character(']')));
  EXPECT_EQ(Top(), 1);
}

TEST_F(ViewerKeysTest, F1ShowsTheKeysOverTheTextRowsAndAnyKeyPutsTheScreenBack) {
  Open(Orchard());
  SearchFor(kSlash, "apple");  // a highlight on the text rows
  Press(kRight);
  const Shown before = Now();
  // The key that closes it does nothing else; the screen is as it was.
  EXPECT_FALSE(Press(kF1, {kDown}));
  EXPECT_TRUE(Now() == before);
  EXPECT_EQ(Top(), 10);
  // A number typed before F1 is forgotten.
  Press(Key::Character('5'));
  Press(kF1, {kEsc});
  EXPECT_TRUE(screen_.State().cells == before.cells);
  EXPECT_FALSE(viewer_->QuitRequested());
  EXPECT_EQ(viewer_->NumberTyped(), "");
  // While it shows: rows 2 to 24 only, in the text rows' colours.
  {
    test::ScriptedKeyboard none;
    EXPECT_THROW(viewer_->HandleKey(kF1, none), base::NormalEnd);
  }
  int differing = 0;
  for (int row = 1; row <= console::kRows; ++row)
    for (int column = 1; column <= console::kColumns; ++column) {
      if (screen_.At(row, column) == before.cells[(row - 1) * console::kColumns + column - 1])
        continue;
      ++differing;
      EXPECT_TRUE(row >= Viewer::kFirstTextRow && row <= Viewer::kLastTextRow) << "row " << row;
      EXPECT_EQ(Attr(row, column), kTextAttr) << "row " << row << " column " << column;
    }
  EXPECT_GT(differing, 0);
  int shownRows = 0;
  for (int row = Viewer::kFirstTextRow; row <= Viewer::kLastTextRow; ++row) {
    shownRows += RowHolds(row, "Keys of the viewer") || RowHolds(row, "Esc, q") ||
                 RowHolds(row, "number %") || RowHolds(row, "[, ]") ||
                 RowHolds(row, "Any key closes this help.");
  }
  EXPECT_EQ(shownRows, 5);
  // Characters beyond the code page come back as they were.
  encoding_ = document::Encoding::kUtf8;
  Open({"\xD0\x96\xD0\xB8 \xE2\x82\xAC", "caf\xC3\xA9"});
  const Shown utf8 = Now();
  Press(kF1, {kSpace});
  EXPECT_TRUE(Now() == utf8);
}

}  // namespace
}  // namespace viewer
