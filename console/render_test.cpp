// The renderer's bytes: what a frame writes, and above all what it does not.
// (The same renderer replayed through a terminal emulator is checked in
// tests/console_e2e_test.cpp.)
#include "console/render.h"

#include <gtest/gtest.h>

namespace console {
namespace {

class RenderTest : public ::testing::Test {
 protected:
  Frame MakeFrame(bool fullScreen = true) {
    Frame f{cells};
    f.row = row;
    f.column = column;
    f.cursorVisible = cursorVisible;
    f.bells = bells;
    f.scrolls = scrolls;
    f.fullScreen = fullScreen;
    return f;
  }
  std::string Draw(Renderer& r, bool fullScreen = true) {
    std::string out;
    r.Render(MakeFrame(fullScreen), out);
    return out;
  }
  ScreenCell& At(int r, int c) { return cells[(r - 1) * kColumns + (c - 1)]; }
  void Write(int r, int c, std::string_view text, uint8_t attribute = 7) {
    for (char ch : text) At(r, c++) = {static_cast<uint8_t>(ch), attribute};
  }
  // The first SGR sequence of a text.
  static std::string FirstSgr(const std::string& bytes) {
    size_t start = bytes.find("\x1b[0;");
    if (start == std::string::npos) return "";
    return bytes.substr(start + 2, bytes.find('m', start) - start - 2);
  }
  static size_t Count(const std::string& bytes, std::string_view what) {
    size_t n = 0;
    for (size_t at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + 1)) ++n;
    return n;
  }

  std::array<ScreenCell, kCells> cells = [] {
    std::array<ScreenCell, kCells> c;
    c.fill({32, 7});
    return c;
  }();
  int row = 1, column = 1;
  bool cursorVisible = false;
  uint32_t bells = 0, scrolls = 0;
};

TEST_F(RenderTest, FirstFullScreenFrameClearsThenDrawsEveryCellInExplicitColours) {
  Renderer r;
  std::string out = Draw(r);
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_EQ(FirstSgr(out), "0;37;40");  // white on black, never the default colours
  EXPECT_EQ(Count(out, " "), size_t{kCells});
  EXPECT_EQ(Count(out, "\r\n"), size_t{kRows - 1});  // each row starts without a long move
}

TEST_F(RenderTest, AFrameThatChangesNothingWritesNothing) {
  Renderer r;
  Draw(r);
  EXPECT_EQ(Draw(r), "");
  At(3, 3) = {'a', 7};
  Draw(r);
  EXPECT_EQ(Draw(r), "");
}

TEST_F(RenderTest, OnlyTheChangedCellIsWritten) {
  Renderer r;
  Draw(r);
  At(5, 10) = {'X', 7};
  EXPECT_EQ(Draw(r), "\x1b[5;10HX");
}

TEST_F(RenderTest, AShortGapIsRewrittenALongOneSkipped) {
  Renderer r;
  Draw(r);
  At(3, 10) = {'X', 7};
  At(3, 12) = {'Y', 7};
  At(3, 40) = {'Z', 7};
  EXPECT_EQ(Draw(r), "\x1b[3;10HX Y\x1b[27CZ");
}

// Between two changed cells, unchanged ones in the pen already set are
// rewritten while that costs no more bytes than the cursor's move past them:
// up to four cells of one byte each; cells in another pen, or of longer
// glyphs, are moved past.
TEST_F(RenderTest, AGapIsRewrittenWhileThatIsNoLongerThanTheMove) {
  const struct {
    const char* what;
    std::string gap;
    uint8_t attribute;
    std::string written;  // after the first changed cell, up to the second
  } cases[] = {
      {"one", "-", 7, "-"},
      {"three", "---", 7, "---"},
      {"four", "----", 7, "----"},
      {"five", "-----", 7, "\x1b[5C"},
      {"two in another pen", "--", 0x1E, "\x1b[2C"},
      {"two of three bytes each", "\xB0\xB0", 7, "\x1b[2C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Renderer r;
    cells.fill({32, 7});
    Write(3, 11, c.gap, c.attribute);
    Draw(r);
    At(3, 10) = {'X', 7};
    At(3, 11 + int(c.gap.size())) = {'Y', 7};
    EXPECT_EQ(Draw(r), "\x1b[3;10HX" + c.written + "Y");
  }
}

// A terminal that gives the CJK characters two columns, the combining acute
// none, cannot show U+0378 (unassigned), and gives every other character one.
int TestColumns(char32_t c) {
  if (c == 0x378) return -1;
  if (c == 0x301) return 0;
  return c >= 0x4E00 && c <= 0x9FFF ? 2 : 1;
}

// Cells of a UTF-8 text: a code page glyph, a character beyond the code page
// the terminal shows in one column, a wide one, one it cannot show; and a
// cell written right after the stand-in, so no rewrite covers it.
TEST_F(RenderTest, CharactersBeyondTheCodePageShowAsThemselvesOrTheStandIn) {
  const struct {
    const char* name;
    TerminalTraits traits;
    std::string_view shown;  // the four cells, then the one after a gap
  } cases[] = {
      {"UTF-8", {.columns = TestColumns}, "\xC3\xA9\xD0\xB6\xE2\x96\xA0\xE2\x96\xA0 \xD0\xB6"},
      {"UTF-8, no columns known", {}, "\xC3\xA9\xE2\x96\xA0\xE2\x96\xA0\xE2\x96\xA0 \xE2\x96\xA0"},
      {"not UTF-8", {.utf8 = false, .columns = TestColumns}, "e### #"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Renderer r(c.traits);
    cells.fill({32, 7});
    Draw(r);
    At(4, 1) = {130, 7};                       // é
    At(4, 2) = {kBeyondCodePage + 0x436, 7};   // Cyrillic zhe
    At(4, 3) = {kBeyondCodePage + 0x4E2D, 7};  // a CJK character, two columns wide
    At(4, 4) = {kBeyondCodePage + 0x378, 7};   // one the terminal cannot show
    At(4, 6) = {kBeyondCodePage + 0x436, 7};
    EXPECT_EQ(Draw(r), "\x1b[4H" + std::string(c.shown));
    EXPECT_EQ(Draw(r), "");
    At(4, 2) = {kBeyondCodePage + 0x437, 7};  // only the changed cell is written
    EXPECT_EQ(Draw(r), c.traits.utf8 && c.traits.columns ? "\x1b[4;2H\xD0\xB7"
                       : c.traits.utf8                   ? "\x1b[4;2H\xE2\x96\xA0"
                                                         : "\x1b[4;2H#");
  }
}

constexpr CellCharacter kZhong = kBeyondCodePage + 0x4E2D, kWen = kBeyondCodePage + 0x6587;

// A wide character is written once for its two cells, and the renderer
// knows the cursor stands after both: the next cell follows without a move,
// a change after it moves to the right column, and one in column 79 leaves
// the cursor where the next row starts with CR LF.
TEST_F(RenderTest, AWideCharacterIsWrittenOnceAndTheCursorKnownAfterIt) {
  Renderer r({.columns = TestColumns});
  Draw(r);
  At(4, 1) = {'a', 7};
  At(4, 2) = {kZhong, 7};
  At(4, 3) = {kContinuation, 7};
  At(4, 4) = {'b', 7};
  EXPECT_EQ(Draw(r),
            "\x1b[4Ha\xE4\xB8\xAD"
            "b");
  At(4, 4) = {'c', 7};
  EXPECT_EQ(Draw(r), "\x1b[4;4Hc");
  At(4, 2) = {kWen, 7};
  At(4, 5) = {'d', 7};
  EXPECT_EQ(Draw(r),
            "\x1b[4;2H\xE6\x96\x87"
            "cd");  // c rewritten rather than moved past
  At(4, 79) = {kZhong, 7};
  At(4, 80) = {kContinuation, 7};
  At(5, 1) = {'e', 7};
  EXPECT_EQ(Draw(r), "\x1b[73C\xE4\xB8\xAD\r\ne");
  EXPECT_EQ(Draw(r), "");
}

// A wide character in its two cells, by what the terminal gives it: two
// columns, itself; one, itself and a blank; none it can show, or a terminal
// without UTF-8, a stand-in a cell.
TEST_F(RenderTest, AWideCharacterFillsItsTwoCellsWhateverTheTerminalGivesIt) {
  const struct {
    const char* name;
    TerminalTraits traits;
    std::string_view shown;
  } cases[] = {
      {"two columns", {.columns = TestColumns}, "\xE4\xB8\xAD"},
      {"one column", {.columns = [](char32_t) { return 1; }}, "\xE4\xB8\xAD "},
      {"cannot show", {.columns = [](char32_t) { return -1; }}, "\xE2\x96\xA0\xE2\x96\xA0"},
      {"not UTF-8", {.utf8 = false, .columns = TestColumns}, "##"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Renderer r(c.traits);
    cells.fill({32, 7});
    Draw(r);
    At(6, 10) = {kZhong, 7};
    At(6, 11) = {kContinuation, 7};
    At(6, 12) = {'x', 7};
    EXPECT_EQ(Draw(r), "\x1b[6;10H" + std::string(c.shown) + "x");
  }
}

// A cluster is written whole where the terminal gives the characters after
// its first no column; otherwise its first character alone, in its cells.
TEST_F(RenderTest, AClusterIsWrittenWholeWhereTheTerminalJoinsIt) {
  ClusterTable clusters;
  const CellCharacter acute = clusters.CellOf(U"e\u0301");
  const CellCharacter unjoined = clusters.CellOf(U"e\u0378");
  const CellCharacter wide = clusters.CellOf(U"\u4E2D\u0301");
  Renderer r({.columns = TestColumns});
  Frame frame = MakeFrame();
  frame.clusters = &clusters;
  std::string out;
  r.Render(frame, out);
  At(7, 1) = {acute, 7};
  At(7, 2) = {unjoined, 7};
  At(7, 3) = {wide, 7};
  At(7, 4) = {kContinuation, 7};
  out.clear();
  r.Render(frame, out);
  EXPECT_EQ(out,
            "\x1b[7He\xCC\x81"
            "e\xE4\xB8\xAD\xCC\x81");
  // Without the table a cluster is the stand-in.
  Renderer bare({.columns = TestColumns});
  const auto drawn = cells;
  cells.fill({32, 7});
  Draw(bare);
  cells = drawn;
  std::string standIns;
  for (int i = 0; i < 4; ++i) standIns += GlyphUtf8(kStandInCode);
  EXPECT_EQ(Draw(bare), "\x1b[7H" + standIns);
}

TEST_F(RenderTest, ColoursAreSentOnlyWhenTheyChange) {
  Renderer r;
  Draw(r);
  Write(2, 1, "yellow on blue", 0x1E);
  Write(2, 20, "same again", 0x1E);
  Write(3, 1, "white", 7);
  std::string out = Draw(r);
  EXPECT_EQ(out, "\x1b[2H\x1b[93;44myellow on blue\x1b[5Csame again\r\n\x1b[37;40mwhite");
}

TEST_F(RenderTest, PcColoursBecomeAnsiColours) {
  const int fgCodes[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  const int bgCodes[8] = {40, 44, 42, 46, 41, 45, 43, 47};
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      Renderer r;
      cells.fill({'x', static_cast<uint8_t>(bg * 16 + fg)});
      EXPECT_EQ(FirstSgr(Draw(r)),
                "0;" + std::to_string(fgCodes[fg]) + ";" + std::to_string(bgCodes[bg]))
          << "fg " << fg << " bg " << bg;
    }
  }
}

TEST_F(RenderTest, TrueColourUsesTheVgaPalette) {
  Renderer r({.trueColor = true});
  cells.fill({'x', 0x06});  // brown on black
  EXPECT_EQ(FirstSgr(Draw(r)), "0;38;2;170;85;0;48;2;0;0;0");
  At(1, 1) = {'x', 0x1E};  // yellow on blue
  EXPECT_EQ(Draw(r), "\x1b[H\x1b[38;2;255;255;85;48;2;0;0;170mx");
}

TEST_F(RenderTest, LinuxConsoleBrightensThroughBold) {
  Renderer r({.boldIsBright = true});
  cells.fill({'x', 0x09});  // light blue
  EXPECT_EQ(FirstSgr(Draw(r)), "0;1;34;40");
  At(1, 1) = {'x', 0x01};  // blue: bold off, colour unchanged
  EXPECT_EQ(Draw(r), "\x1b[H\x1b[22mx");
  At(1, 2) = {'x', 0x0C};  // light red, after blue
  EXPECT_EQ(Draw(r), "\x1b[1;31mx");
}

TEST_F(RenderTest, BlinkIsTheTerminalsBlink) {
  Renderer r;
  cells.fill({'x', 0x87});
  EXPECT_EQ(FirstSgr(Draw(r)), "0;5;37;40");
  At(1, 1) = {'x', 0x07};
  EXPECT_EQ(Draw(r), "\x1b[H\x1b[25mx");
}

TEST_F(RenderTest, CursorShownAndHiddenOnlyWhenItChanges) {
  Renderer r;
  Draw(r);
  cursorVisible = true;
  row = 7;
  column = 81;  // the pending wrap shows in column 80
  EXPECT_EQ(Draw(r), "\x1b[7;80H\x1b[?25h");
  EXPECT_EQ(Draw(r), "");
  cursorVisible = false;
  EXPECT_EQ(Draw(r), "\x1b[?25l");
}

TEST_F(RenderTest, BellsRingOncePerFrame) {
  Renderer r;
  Draw(r);
  bells = 2;
  EXPECT_EQ(Draw(r), "\a");
  EXPECT_EQ(Draw(r), "");
}

TEST_F(RenderTest, SynchronizedFramesAreWrappedAndEmptyOnesStayEmpty) {
  Renderer r({.synchronized = true});
  std::string first = Draw(r);
  EXPECT_EQ(first.rfind("\x1b[?2026h", 0), 0u);
  EXPECT_TRUE(first.ends_with("\x1b[?2026l"));
  EXPECT_EQ(Draw(r), "");
}

TEST_F(RenderTest, SmallTerminalShowsTheNoticeUntilLargeEnough) {
  Renderer r;
  r.SetSize(20, 70);
  std::string notice = Draw(r);
  EXPECT_NE(notice.find("80x25"), std::string::npos);
  EXPECT_NE(notice.find("70x20"), std::string::npos);
  EXPECT_TRUE(r.ShowingNotice());
  Write(1, 1, "hidden while small");
  EXPECT_EQ(Draw(r), "");
  r.SetSize(30, 100);
  std::string back = Draw(r);
  EXPECT_FALSE(r.ShowingNotice());
  EXPECT_EQ(back.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_NE(back.find("hidden while small"), std::string::npos);
}

// The end while the notice shows: the rows the cursor has passed, as ordinary
// output from the top left. Blanks on black at a row's end are left out;
// blanks in another colour are part of what is shown.
TEST_F(RenderTest, LastWordReplacesTheNoticeWithTheRowsAboveTheCursor) {
  struct Case {
    int row, column;
    std::string expected;
  } cases[] = {
      // Row 1 "Bye" in light green on black; row 2 two blanks on blue, then on black.
      {3, 1, "\x1b[0m\x1b[H\x1b[2J\x1b[0;92;40mBye\x1b[0m\r\n\x1b[0;37;44m  \x1b[0m\r\n"},
      // The cursor's own row counts once something stands left of it.
      {1, 2, "\x1b[0m\x1b[H\x1b[2J\x1b[0;92;40mBye\x1b[0m\r\n"},
      // Nothing passed yet: only the notice goes.
      {1, 1, "\x1b[0m\x1b[H\x1b[2J"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
    Renderer r;
    r.SetSize(24, 80);
    Draw(r);
    ASSERT_TRUE(r.ShowingNotice());
    Write(1, 1, "Bye", kLightGreen);
    Write(2, 1, "  ", kWhite | kBlue << 4);
    row = c.row;
    column = c.column;
    std::string out;
    r.RenderLastWord(MakeFrame(), out);
    EXPECT_EQ(out, c.expected);
    EXPECT_FALSE(r.ShowingNotice());
  }
}

TEST_F(RenderTest, InvalidateRepaintsEverything) {
  Renderer r;
  Draw(r);
  r.Invalidate();
  std::string out = Draw(r);
  EXPECT_EQ(Count(out, " "), size_t{kCells});
}

// A screen like the viewer's: a field on row 1, text rows 2-24, a title row.
class ScrollTest : public RenderTest {
 protected:
  static std::string Line(int n) { return "line " + std::to_string(n) + " of the text"; }
  void Show(int topLine) {
    Write(1, 60, " 500 : " + std::to_string(topLine) + " : 1 ", 0x3E);
    for (int r = 2; r <= 24; ++r) {
      std::string text = Line(topLine + r - 2);
      text.resize(kColumns, ' ');
      Write(r, 1, text, 0x17);
    }
    Write(25, 1, std::string(kColumns, 'T'), 0x4F);
  }
};

TEST_F(ScrollTest, RowsMovedUpAreScrolledNotRewritten) {
  Renderer r;
  Show(1);
  Draw(r);
  Show(2);
  const std::string out = Draw(r);
  // Rows 2-24 scroll up one row; the row that comes in is written whole,
  // first, where the scroll left the cursor.
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[2;24r\x1b[24H\x1b"
                      "D\x1b[0;37;44mline 24 ",
                      0),
            0u)
      << out;
  EXPECT_EQ(out.find(Line(23)), std::string::npos);  // moved, not written
  EXPECT_LT(out.size(), 300u);
  EXPECT_EQ(Draw(r), "");
  // The region stays set for the next move, and goes when asked to.
  Show(3);
  EXPECT_EQ(Draw(r).rfind("\x1b[0m\x1b[24H\x1b"
                          "D",
                          0),
            0u);
  std::string released;
  r.ReleaseScrollRegion(released);
  EXPECT_EQ(released, "\x1b[r");
  released.clear();
  r.ReleaseScrollRegion(released);
  EXPECT_EQ(released, "");
}

// Where the terminal scrolls rows in in the pen's background, the pen is set
// to the new row's colours first: only its text is written, not its blanks;
// and a frame that short goes without synchronised-output brackets.
TEST_F(ScrollTest, RowsScrolledInInThePensBackgroundNeedOnlyTheirText) {
  Renderer r({.synchronized = true, .eraseKeepsBackground = true});
  Show(1);
  const std::string first = Draw(r);
  EXPECT_EQ(first.rfind("\x1b[?2026h", 0), 0u);
  Show(2);
  Draw(r);
  Show(3);
  const std::string out = Draw(r);
  EXPECT_EQ(out,
            "\x1b[37;44m\x1b[24H\x1b"
            "D" +
                Line(25) + "\x1b[1;67H\x1b[93;46m3");
  EXPECT_EQ(Draw(r), "");
  Show(2);
  EXPECT_EQ(Draw(r), "\x1b[37;44m\r\n\x1bM" + Line(2) + "\x1b[1;67H\x1b[93;46m2");
  // On a terminal wider than the screen, the rows come in blank in its own colours.
  Renderer wide({.eraseKeepsBackground = true});
  wide.SetSize(kRows, kColumns + 20);
  Show(1);
  Draw(wide);
  Show(2);
  EXPECT_EQ(Draw(wide).rfind("\x1b[0m\x1b[2;24r\x1b[24H\x1b"
                             "D\x1b[0;37;44m",
                             0),
            0u);
}

TEST_F(ScrollTest, RowsMovedDownAreScrolledTheOtherWay) {
  Renderer r;
  Show(5);
  Draw(r);
  Show(3);
  const std::string out = Draw(r);
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[2;24r\x1b[2H\x1bM\x1bM\x1b[0;37;44mline 3 ", 0), 0u) << out;
  EXPECT_NE(out.find(Line(3)), std::string::npos);
  EXPECT_NE(out.find(Line(4)), std::string::npos);
  EXPECT_EQ(out.find(Line(5)), std::string::npos);
  EXPECT_EQ(Draw(r), "");
}

TEST_F(ScrollTest, NoScrollWhereRowsChangedInPlace) {
  Renderer r;
  Show(1);
  Draw(r);
  // One row changed, then every text row changed to something new.
  Write(10, 1, "changed", 0x17);
  EXPECT_EQ(Draw(r).find("\x1b[r"), std::string::npos);
  Show(100);
  EXPECT_EQ(Draw(r).find("\x1b[r"), std::string::npos);
}

TEST(InlineStartTest, CursorRowsMapToTheConsole) {
  struct Case {
    int terminalRow, terminalColumn;
    int row, column, topRow, pendingScrolls;
  } cases[] = {
      {1, 1, 1, 1, 1, 0},   {12, 5, 12, 5, 1, 0},  {24, 1, 24, 1, 1, 0},
      {25, 1, 24, 1, 1, 1}, {50, 3, 24, 3, 26, 1}, {3, 120, 3, 81, 1, 0},
  };
  for (const Case& c : cases) {
    InlineStart s = InlineStartAt(c.terminalRow, c.terminalColumn);
    EXPECT_EQ(s.row, c.row) << c.terminalRow;
    EXPECT_EQ(s.column, c.column) << c.terminalRow;
    EXPECT_EQ(s.topRow, c.topRow) << c.terminalRow;
    EXPECT_EQ(s.pendingScrolls, c.pendingScrolls) << c.terminalRow;
  }
}

TEST_F(RenderTest, BeforeFullScreenOnlyWrittenCellsAreDrawnAtTheCursorRow) {
  Renderer r;
  r.SetSize(40, 100);
  r.SetInline(InlineStartAt(10, 1), 0, 0);
  EXPECT_EQ(Draw(r, false), "");  // nothing written, nothing drawn
  Write(10, 1, "Hi");
  EXPECT_EQ(Draw(r, false), "\x1b[10H\x1b[0;37;40mHi");
}

TEST_F(RenderTest, StartingOnTheBottomRowScrollsTheTerminalAboveRow25) {
  Renderer r;
  r.SetSize(40, 80);
  r.SetInline(InlineStartAt(30, 1), 0, 0);  // console row 25 is terminal row 30
  EXPECT_EQ(Draw(r, false),
            "\x1b[0m\x1b[1;29r\x1b[29H\x1b"
            "D\x1b[r");
  EXPECT_EQ(Draw(r, false), "");
}

TEST_F(RenderTest, TextWindowScrollsBeforeFullScreenScrollTheTerminal) {
  Renderer r;
  r.SetSize(24, 80);
  r.SetInline(InlineStartAt(24, 1), 0, 0);
  // A line written on row 24 and its line end: the window has scrolled once.
  Write(23, 1, "message");
  scrolls = 1;
  row = 24;
  // A 24-row terminal: no margins needed, the whole terminal scrolls.
  EXPECT_EQ(Draw(r, false),
            "\x1b[0m\x1b[24H\x1b"
            "D\x1b[23H\x1b[0;37;40mmessage");
}

TEST_F(RenderTest, CursorBelowAShortTerminalScrollsItUp) {
  Renderer r;
  r.SetSize(20, 80);
  r.SetInline(InlineStartAt(20, 1), 0, 0);
  Write(20, 1, "msg");
  row = 21;
  EXPECT_EQ(Draw(r, false),
            "\x1b[20H\x1b[0;37;40mmsg\x1b[0m\x1b[20H\x1b"
            "D");
  EXPECT_EQ(r.CursorOnTerminal(MakeFrame(false)), (TerminalPosition{20, 1}));
  EXPECT_EQ(Draw(r, false), "");
}

TEST_F(RenderTest, FullScreenStartsOnTheFirstClear) {
  Renderer r;
  r.SetSize(30, 90);
  r.SetInline(InlineStartAt(12, 1), 0, 0);
  Write(12, 1, "before");
  Draw(r, false);
  cells.fill({32, 7});
  std::string out = Draw(r, true);
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_EQ(Count(out, " "), size_t{kCells});
  EXPECT_EQ(r.CursorOnTerminal(MakeFrame(true)), (TerminalPosition{1, 1}));
}

}  // namespace
}  // namespace console
