// The console on a terminal, end to end: the built reader in a pseudo-terminal,
// its screen read back through the emulator; and the renderer's frames
// replayed through the same emulator, cell for cell.
#include <gtest/gtest.h>
#include <signal.h>
#include <vterm.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "console/glyphs.h"
#include "console/render.h"
#include "console/screen.h"
#include "tests/harness.h"

namespace {

using e2e::Options;
using e2e::Position;
using e2e::Terminal;

// Whether the cell screen counts the scrolls of its text window (the
// terminal then scrolls along before full-screen drawing starts).
template <class State>
concept CountsScrolls = requires(State s) {
  s.scrolls;
};
constexpr bool kScreenCountsScrolls = CountsScrolls<console::ScreenState>;

std::string Document(int pages) {
  std::string text = "Console Test\r\n";
  for (int p = 1; p <= pages; ++p)
    text += "\f Page " + std::to_string(p) + "\r\nline of page " + std::to_string(p) + "\r\n";
  return text;
}

std::vector<std::string> Rows(const Terminal& t) {
  std::vector<std::string> rows;
  for (int r = 1; r <= console::kRows; ++r) rows.push_back(t.text(r, 1, console::kColumns));
  return rows;
}

// --- Messages before full-screen drawing: at the terminal's cursor.

TEST(ConsoleEndToEnd, MessageWithoutFileNameAppearsAtTheCursor) {
  Terminal t;
  Options options;
  options.before = "$ earlier output\r\n$ kvreader\r\n";
  t.start({}, {}, options);
  EXPECT_EQ(t.waitExit(), 0);
  EXPECT_EQ(t.row(1), "$ earlier output");
  EXPECT_EQ(t.row(2), "$ kvreader");
  EXPECT_EQ(t.row(3), "You must specify file name!");
  EXPECT_EQ(t.fg(3, 1), 7);  // the colours the console starts with, sent as such
  EXPECT_EQ(t.bg(3, 1), 0);
  EXPECT_EQ(t.row(4), "");
  EXPECT_EQ(t.cursor(), (Position{4, 1}));
  EXPECT_TRUE(t.modesRestored());
}

TEST(ConsoleEndToEnd, MessageOnTheBottomRowScrollsLikeOrdinaryOutput) {
  if (!kScreenCountsScrolls) GTEST_SKIP() << "the cell screen does not count its scrolls yet";
  Terminal t;
  Options options;
  for (int i = 1; i <= 24; ++i) options.before += "line " + std::to_string(i) + "\r\n";
  t.start({}, {}, options);  // the cursor stands on row 25
  EXPECT_EQ(t.waitExit(), 0);
  // Row 25 means the text window scrolls once first; the line end after the
  // message on row 24 scrolls it again.
  EXPECT_EQ(t.row(1), "line 3");
  EXPECT_EQ(t.row(22), "line 24");
  EXPECT_EQ(t.row(23), "You must specify file name!");
  EXPECT_EQ(t.row(24), "");
  EXPECT_EQ(t.cursor(), (Position{24, 1}));
  EXPECT_TRUE(t.modesRestored());
}

TEST(ConsoleEndToEnd, WithoutACursorReportTheMessageGoesToTheLastRows) {
  Terminal t;
  Options options;
  options.answerCursorReport = false;
  options.before = "$ kvreader\r\n";
  t.start({}, {}, options);
  EXPECT_EQ(t.waitExit(), 0);
  // Column 1 of the last row is assumed: the window scrolls, the message lands on row 24
  // and its line end scrolls it to row 23.
  EXPECT_EQ(t.row(23), "You must specify file name!");
  EXPECT_EQ(t.cursor(), (Position{24, 1}));
  EXPECT_TRUE(t.modesRestored());
}

// --- The error report and its key wait.

TEST(ConsoleEndToEnd, ErrorReportWaitsForOneKeyThenEnds) {
  Terminal t;
  t.start({"missing.txt"});
  ASSERT_TRUE(t.waitForText("Hit any key to return to system"));
  ASSERT_TRUE(t.waitForKeyWait());
  EXPECT_EQ(t.row(1), "");
  EXPECT_TRUE(e2e::IsReportLine(t.row(2), "File not found")) << t.dump();
  EXPECT_EQ(t.row(3), "missing.txt: No such file or directory");  // the name as typed
  EXPECT_EQ(t.row(4), "");
  EXPECT_EQ(t.row(5), "Hit any key to return to system");
  EXPECT_EQ(t.cursor(), (Position{5, 32}));
  EXPECT_FALSE(t.exited());
  t.pressChar('q');
  EXPECT_EQ(t.waitExit(), 255);
  EXPECT_EQ(t.row(5), "Hit any key to return to system");  // the key is not shown
  EXPECT_EQ(t.cursor(), (Position{6, 1}));
  EXPECT_TRUE(t.modesRestored());
}

TEST(ConsoleEndToEnd, KeysTypedBeforeTheReportDoNotAnswerIt) {
  Terminal t;
  t.start({"missing.txt"});
  t.press("abc");  // typed while the reader starts
  ASSERT_TRUE(t.waitForText("Hit any key to return to system"));
  // Had the typed keys been kept, the reader would have ended by now.
  ASSERT_TRUE(t.waitForKeyWait());
  EXPECT_FALSE(t.exited());
  t.pressKey(VTERM_KEY_UP);  // an extended key: the rest of it is discarded too
  EXPECT_EQ(t.waitExit(), 255);
  EXPECT_EQ(t.row(5), "Hit any key to return to system");
  EXPECT_TRUE(t.modesRestored());
}

TEST(ConsoleEndToEnd, ErrorReportOverTheFullScreenStaysThroughASmallTerminal) {
  // The backdrop is missing: the screen is cleared, then the report comes.
  Terminal t;
  t.start({"notes.txt"}, {{"notes.txt", Document(3)}});
  ASSERT_TRUE(t.waitForText("Hit any key to return to system"));
  ASSERT_TRUE(t.waitForKeyWait());
  EXPECT_TRUE(e2e::IsReportLine(t.row(2), "File not found")) << t.dump();
  EXPECT_EQ(t.row(3), "kelvarn.bsv: No such file or directory");
  EXPECT_EQ(t.row(5), "Hit any key to return to system");
  std::vector<std::string> before = Rows(t);

  // Smaller than 80x25, the report is written again from the top left, in
  // place of the notice of the size needed.
  t.resize(20, 60);
  ASSERT_TRUE(t.waitFor([&] { return e2e::IsReportLine(t.row(2), "File not found"); }));
  ASSERT_TRUE(t.waitForRow(5, "Hit any key to return to system"));
  ASSERT_TRUE(t.waitIdle());
  for (int r = 1; r <= 20; ++r) EXPECT_EQ(t.row(r).find("80x25"), std::string::npos) << r;

  t.resize(25, 80);
  ASSERT_TRUE(t.waitFor([&] { return Rows(t) == before; }));
  ASSERT_TRUE(t.waitForKeyWait());
  t.pressKey(VTERM_KEY_ENTER);
  EXPECT_EQ(t.waitExit(), 255);
  EXPECT_TRUE(t.modesRestored());
}

// --- A full screen on terminals of other sizes, signals and signal keys.

TEST(ConsoleEndToEnd, ResizeBelow80x25AndBackRestoresThePicker) {
  Terminal t;
  t.start({"notes.txt"},
          {{"notes.txt", Document(5)}, {"kelvarn.bsv", e2e::SolidBackdrop(177, 0x17)}});
  ASSERT_TRUE(t.waitFor([&] { return t.row(25).find("Console Test") != std::string::npos; }));
  ASSERT_TRUE(t.waitIdle());
  std::vector<std::string> before = Rows(t);
  const int attribute = t.attribute(1, 1);

  t.resize(24, 80);
  ASSERT_TRUE(t.waitForText("80x24"));
  EXPECT_EQ(t.row(1), "");
  t.resize(40, 120);  // larger than needed: the screen takes rows 1-25, columns 1-80
  ASSERT_TRUE(t.waitFor([&] { return Rows(t) == before; }));
  EXPECT_EQ(t.attribute(1, 1), attribute);
  for (int r = 26; r <= 40; ++r) EXPECT_EQ(t.row(r), "") << r;
  EXPECT_EQ(t.text(1, 81, 40), std::string(40, ' '));

  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
  EXPECT_TRUE(t.modesRestored());
}

TEST(ConsoleEndToEnd, SameScreenOnEveryKindOfTerminal) {
  auto picker = [](const Options& options) {
    auto t = std::make_unique<Terminal>();
    t->start({"notes.txt"},
             {{"notes.txt", Document(5)}, {"kelvarn.bsv", e2e::SolidBackdrop(176, 0x1E)}}, options);
    EXPECT_TRUE(t->waitFor([&] { return t->row(25).find("Console Test") != std::string::npos; }));
    EXPECT_TRUE(t->waitIdle());
    return t;
  };
  std::unique_ptr<Terminal> plain = picker({});
  std::map<char32_t, uint8_t> codeOf;  // glyph back to its code
  for (int code = 0; code < 256; ++code) codeOf.emplace(console::kGlyphs[code], code);

  Options trueColor, linux, ascii;
  trueColor.env = {{"COLORTERM", "truecolor"}};
  linux.env = {{"TERM", "linux"}};
  linux.boldIsBright = true;
  ascii.env = {{"LANG", "C"}};
  for (const Options* options : {&trueColor, &linux, &ascii}) {
    std::unique_ptr<Terminal> other = picker(*options);
    SCOPED_TRACE(options->env.begin()->first + "=" + options->env.begin()->second);
    for (int r = 1; r <= console::kRows; ++r) {
      for (int c = 1; c <= console::kColumns; ++c) {
        ASSERT_EQ(other->attribute(r, c), plain->attribute(r, c)) << r << "," << c;
        ASSERT_NE(plain->attribute(r, c), -1) << r << "," << c;
        char32_t glyph = plain->glyph(r, c);
        char32_t expected =
            options == &ascii ? char32_t(console::GlyphAscii(codeOf.at(glyph))) : glyph;
        ASSERT_EQ(other->glyph(r, c), expected) << r << "," << c;
      }
    }
    other->pressKey(VTERM_KEY_ESCAPE);
    EXPECT_EQ(other->waitExit(), 0);
    EXPECT_TRUE(other->modesRestored());
  }
}

TEST(ConsoleEndToEnd, SignalKeysAreKeysNotSignals) {
  Terminal t;
  t.start({"notes.txt"},
          {{"notes.txt", Document(5)}, {"kelvarn.bsv", e2e::SolidBackdrop(177, 0x17)}});
  ASSERT_TRUE(t.waitFor([&] { return t.row(25).find("Console Test") != std::string::npos; }));
  t.press("\x03\x1a\x1c");  // Ctrl-C, Ctrl-Z, Ctrl-backslash
  ASSERT_TRUE(t.waitIdle());
  EXPECT_FALSE(t.exited());
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
  EXPECT_TRUE(t.modesRestored());
}

TEST(ConsoleEndToEnd, EndingSignalsRestoreTheTerminalThenEndTheReader) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGSEGV}) {
    Terminal t;
    t.start({"notes.txt"},
            {{"notes.txt", Document(5)}, {"kelvarn.bsv", e2e::SolidBackdrop(177, 0x17)}});
    ASSERT_TRUE(t.waitFor([&] { return t.row(25).find("Console Test") != std::string::npos; }));
    ASSERT_TRUE(t.waitIdle());
    std::vector<std::string> before = Rows(t);
    t.signal(sig);
    int status = t.waitExit();
    if (sig == SIGSEGV && e2e::kSanitized) {
      EXPECT_NE(status, 0);  // the sanitizer's own crash handler ends the reader
    } else {
      EXPECT_EQ(status, 128 + sig) << strsignal(sig);
    }
    EXPECT_TRUE(t.modesRestored()) << strsignal(sig);
    // The cells stay as they were, moved up by the line end that leaves the
    // cursor at the start of a clean row below them.
    std::vector<std::string> after = Rows(t);
    EXPECT_EQ(std::vector(after.begin(), after.end() - 1),
              std::vector(before.begin() + 1, before.end()))
        << strsignal(sig);
    EXPECT_EQ(after.back(), std::string(console::kColumns, ' ')) << strsignal(sig);
    EXPECT_EQ(t.cursor(), (Position{console::kRows, 1})) << strsignal(sig);
  }
}

TEST(ConsoleEndToEnd, StopAndContinueGiveTheTerminalBackAndRepaint) {
  Terminal t;
  t.start({"notes.txt"},
          {{"notes.txt", Document(5)}, {"kelvarn.bsv", e2e::SolidBackdrop(177, 0x17)}});
  ASSERT_TRUE(t.waitFor([&] { return t.row(25).find("Console Test") != std::string::npos; }));
  ASSERT_TRUE(t.waitIdle());
  std::vector<std::string> before = Rows(t);
  EXPECT_FALSE(t.modes().c_lflag & ECHO);

  t.signal(SIGTSTP);
  ASSERT_TRUE(t.waitFor([&] { return (t.modes().c_lflag & ECHO) != 0; }));
  EXPECT_EQ(t.modes().c_lflag, t.modesBefore().c_lflag);
  EXPECT_TRUE(t.waitFor([&] { return t.cursorVisible(); }));

  t.show("\x1b[H\x1b[2J$ jobs\r\n[1]+  Stopped\r\n$ fg\r\n");  // the shell, meanwhile
  EXPECT_NE(Rows(t), before);
  t.signal(SIGCONT);
  ASSERT_TRUE(t.waitFor([&] { return (t.modes().c_lflag & ECHO) == 0; }));
  ASSERT_TRUE(t.waitFor([&] { return Rows(t) == before && !t.cursorVisible(); }));  // painted again
  ASSERT_TRUE(t.waitIdle());
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
  EXPECT_TRUE(t.modesRestored());
}

// --- The fixture itself must notice a program that leaves the terminal broken.

TEST(ConsoleEndToEnd, FixtureNoticesModesLeftChanged) {
  Terminal t;
  Options options;
  options.program = "/bin/sh";
  t.start({"-c", "stty -echo raw; printf '\\033[?25l\\033[?7l\\033[31mred'"}, {}, options);
  EXPECT_EQ(t.waitExit(), 0);
  EXPECT_EQ(t.row(1), "red");
  EXPECT_EQ(t.fg(1, 1), 4);  // ANSI red is PC colour 4
  EXPECT_EQ(t.bg(1, 1), -1);
  auto restored = t.modesRestored();
  EXPECT_FALSE(restored);
  for (const char* why : {"local modes", "input modes", "cursor hidden", "autowrap left off",
                          "foreground colour not reset"})
    EXPECT_NE(std::string(restored.message()).find(why), std::string::npos) << why;
}

// --- The renderer's frames through the emulator, without a process.

class Emulator {
 public:
  Emulator(int rows, int columns) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
    Feed("\x1b[?7l");  // the terminal layer switches autowrap off
  }
  ~Emulator() { vterm_free(vt_); }
  void Feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  VTermScreenCell Cell(int r, int c) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{r - 1, c - 1}, &cell);
    return cell;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

// The PC colour of an emulated cell's colour (-1 for none of the sixteen).
int PcColor(const VTermColor& color) {
  static constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  static constexpr uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                        0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                        0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  if (color.type & VTERM_COLOR_DEFAULT_MASK) return -1;
  if (VTERM_COLOR_IS_INDEXED(&color))
    return color.indexed.idx < 16 ? (color.indexed.idx & 8) | kAnsiToPc[color.indexed.idx & 7] : -1;
  uint32_t rgb = (uint32_t{color.rgb.red} << 16) | (color.rgb.green << 8) | color.rgb.blue;
  for (int pc = 0; pc < 16; ++pc)
    if (kVga[pc] == rgb) return pc;
  return -1;
}

// Every cell of the emulator shows the console's cell: glyph, colours, blink.
// With boldIsBright, bold brightens colours 0-7 as the Linux console does.
testing::AssertionResult SameScreen(const Emulator& e,
                                    const std::array<console::ScreenCell, console::kCells>& cells,
                                    const console::TerminalTraits& traits) {
  const bool boldIsBright = traits.boldIsBright;
  // What a cell shows: its code's glyph, or a character beyond the code page
  // itself when the terminal gives it one column, else the stand-in.
  auto shownGlyph = [&](console::CellCharacter c) {
    if (!console::IsBeyondCodePage(c)) return console::kGlyphs[c];
    const char32_t character = console::CodePointOf(c);
    return traits.columns != nullptr && traits.columns(character) == 1
               ? character
               : console::kGlyphs[console::kStandInCode];
  };
  for (int r = 1; r <= console::kRows; ++r) {
    for (int c = 1; c <= console::kColumns; ++c) {
      const console::ScreenCell& want = cells[(r - 1) * console::kColumns + (c - 1)];
      VTermScreenCell got = e.Cell(r, c);
      char32_t glyph = got.chars[0] == 0 ? U' ' : got.chars[0];
      int fg = PcColor(got.fg), bg = PcColor(got.bg);
      if (boldIsBright && got.attrs.bold && fg >= 0 && fg < 8) fg += 8;
      if (glyph != shownGlyph(want.character) || fg != (want.attribute & 15) ||
          bg != ((want.attribute >> 4) & 7) || bool(got.attrs.blink) != bool(want.attribute & 128))
        return testing::AssertionFailure()
               << "cell " << r << "," << c << ": code " << int(want.character) << " attribute "
               << int(want.attribute) << " shows U+" << std::hex << uint32_t(glyph) << std::dec
               << " in " << fg << " on " << bg << (got.attrs.blink ? " blinking" : "");
    }
  }
  return testing::AssertionSuccess();
}

// Characters beyond the code page: Latin, Cyrillic, Greek, a sign, and wide
// ones (CJK, an emoji) that must show as the stand-in.
constexpr char32_t kBeyondCharacters[] = {0x0151, 0x0141, 0x0436, 0x03B2, 0x20AC,
                                          0x2603, 0x4E2D, 0x6587, 0x1F600};
int BeyondColumns(char32_t c) {
  return c >= 0x4E00 ? 2 : 1;
}

TEST(RendererThroughTheEmulator, RandomFramesShowEveryCellExactly) {
  struct Variant {
    const char* name;
    console::TerminalTraits traits;
  } variants[] = {
      {"ANSI colours", {}},
      {"24-bit colours", {.trueColor = true}},
      {"Linux console", {.boldIsBright = true}},
      {"synchronised frames", {.synchronized = true}},
      {"characters beyond the code page", {.columns = BeyondColumns}},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    std::mt19937 random(2024);
    Emulator emulator(console::kRows, console::kColumns);
    console::Renderer renderer(v.traits);
    std::array<console::ScreenCell, console::kCells> cells;
    cells.fill({32, 7});
    // With the columns known, one cell in eight holds a UTF-8 text's character
    // beyond the code page, wide ones among them.
    auto randomCharacter = [&]() -> console::CellCharacter {
      if (v.traits.columns != nullptr && random() % 8 == 0)
        return console::kBeyondCodePage +
               kBeyondCharacters[random() % std::size(kBeyondCharacters)];
      return random() % 256;
    };
    auto randomCell = [&] {
      return console::ScreenCell{randomCharacter(), static_cast<uint8_t>(random() % 256)};
    };
    for (int round = 0; round < 40; ++round) {
      if (round % 10 == 0) {
        for (auto& cell : cells) cell = randomCell();
      } else {
        // A few runs in one colour and scattered single cells, like real drawing.
        for (int run = 0; run < 3; ++run) {
          int start = static_cast<int>(random() % console::kCells);
          int length = static_cast<int>(random() % 100);
          console::ScreenCell cell = randomCell();
          for (int i = start; i < std::min(start + length, console::kCells); ++i) {
            cells[i] = cell;
            cell.character = randomCharacter();
          }
        }
        for (int k = 0; k < 20; ++k) cells[random() % console::kCells] = randomCell();
      }
      console::Frame frame{cells};
      frame.fullScreen = true;
      std::string out;
      renderer.Render(frame, out);
      emulator.Feed(out);
      ASSERT_TRUE(SameScreen(emulator, cells, v.traits)) << "round " << round;
      std::string again;
      renderer.Render(frame, again);
      EXPECT_EQ(again, "") << "round " << round;
    }
  }
}

// Frames whose rows move up or down within a band, as the viewer's line
// moves make them, with some cells changed as well: the renderer scrolls the
// band and the emulator must show every cell as the console has it, and a
// terminal wider and taller than the console nothing beyond it.
TEST(RendererThroughTheEmulator, MovedRowsShowEveryCellExactly) {
  struct Variant {
    const char* name;
    console::TerminalTraits traits;
    int rows, columns;
  } variants[] = {
      {"ANSI colours", {}, 25, 80},
      {"Linux console", {.boldIsBright = true}, 25, 80},
      {"synchronised frames, a larger terminal", {.synchronized = true}, 30, 100},
      {"rows scrolled in in the pen's background", {.eraseKeepsBackground = true}, 25, 80},
      {"the same, a larger terminal", {.eraseKeepsBackground = true}, 30, 100},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    std::mt19937 random(77);
    Emulator emulator(v.rows, v.columns);
    console::Renderer renderer(v.traits);
    renderer.SetSize(v.rows, v.columns);
    std::array<console::ScreenCell, console::kCells> cells;
    auto randomCell = [&] {
      return console::ScreenCell{static_cast<uint8_t>(random() % 256),
                                 static_cast<uint8_t>(random() % 256)};
    };
    // A row of text in one colour, or (one in four) a blank row in white on
    // black, the cells a terminal's own blank may pass for.
    auto randomRow = [&](int r) {
      const bool blank = random() % 4 == 0;
      const uint8_t attribute = blank ? 7 : static_cast<uint8_t>(random() % 256);
      for (int c = 0; c < console::kColumns; ++c) {
        cells[(r - 1) * console::kColumns + c] = {static_cast<uint8_t>(blank ? 32 : random() % 256),
                                                  attribute};
      }
    };
    for (int r = 1; r <= console::kRows; ++r) randomRow(r);
    int scrolled = 0;
    for (int round = 0; round < 60; ++round) {
      if (round > 0) {
        const int top = 1 + int(random() % 20);
        const int bottom = std::min(console::kRows, top + 2 + int(random() % 24));
        const int span = bottom - top;
        const int k = (1 + int(random() % span)) * (random() % 2 ? 1 : -1);
        auto copy = cells;
        for (int r = top; r <= bottom; ++r) {
          const int from = r + k;
          if (from >= top && from <= bottom) {
            std::copy_n(copy.begin() + (from - 1) * console::kColumns, console::kColumns,
                        cells.begin() + (r - 1) * console::kColumns);
          } else {
            randomRow(r);
          }
        }
        for (int n = int(random() % 4); n > 0; --n)
          cells[random() % console::kCells] = randomCell();
      }
      console::Frame frame{cells};
      frame.fullScreen = true;
      std::string out;
      renderer.Render(frame, out);
      scrolled += out.find(
                      "\x1b"
                      "D") != std::string::npos ||
                  out.find("\x1bM") != std::string::npos;
      emulator.Feed(out);
      ASSERT_TRUE(SameScreen(emulator, cells, v.traits)) << "round " << round;
      for (int r = 1; r <= v.rows; ++r) {
        for (int c = r <= console::kRows ? console::kColumns + 1 : 1; c <= v.columns; ++c) {
          VTermScreenCell cell = emulator.Cell(r, c);
          ASSERT_TRUE(cell.chars[0] == 0 || cell.chars[0] == ' ') << r << "," << c;
          ASSERT_TRUE(cell.bg.type & VTERM_COLOR_DEFAULT_BG) << r << "," << c;
        }
      }
      std::string again;
      renderer.Render(frame, again);
      EXPECT_EQ(again, "") << "round " << round;
    }
    EXPECT_GT(scrolled, 30);  // most moves were scrolled, not rewritten
  }
}

// Columns as C.UTF-8 gives them to the characters of the test below: wide
// CJK and an emoji, the combining acute and the variation selector none,
// one the terminal cannot show, the others one.
int WideAndJoiningColumns(char32_t c) {
  if (c == 0x0378) return -1;
  if (c == 0x0301 || c == 0xFE0F) return 0;
  return c >= 0x4E00 ? 2 : 1;
}

// What the emulator's cell shows for the console's cell c of a row: its
// characters, or U+FFFFFFFF for the right half of a wide one.
std::u32string ExpectedCell(const console::ScreenCell* row, int c,
                            const console::ClusterTable& clusters,
                            console::CharacterColumns columns) {
  const console::CellCharacter cell = row[c - 1].character;
  const bool wide = c < console::kColumns && row[c].character == console::kContinuation &&
                    cell != console::kContinuation;
  const bool rightHalf =
      cell == console::kContinuation && c > 1 && row[c - 2].character != console::kContinuation;
  const std::u32string standIn(1, console::kGlyphs[console::kStandInCode]);
  if (rightHalf) {
    const std::u32string left = ExpectedCell(row, c - 1, clusters, columns);
    return left != standIn && columns(left[0]) == 2 ? U"\xFFFFFFFF"
           : left == standIn                        ? standIn
                                                    : U" ";
  }
  if (cell == console::kContinuation) return U" ";
  if (!console::IsBeyondCodePage(cell)) return std::u32string(1, console::kGlyphs[cell]);
  std::u32string characters;
  if (console::IsCluster(cell)) {
    characters = clusters.CharactersOf(cell);
  } else {
    characters.push_back(console::CodePointOf(cell));
  }
  const int first = columns(characters[0]);
  if (first < 1 || first > (wide ? 2 : 1)) return standIn;
  const bool joined = std::all_of(characters.begin() + 1, characters.end(),
                                  [&](char32_t k) { return columns(k) == 0; });
  return joined ? characters : characters.substr(0, 1);
}

// Frames of a screen written with runs of characters, wide ones, clusters
// and codes, each over what stands at random places: the emulator must
// show every cell as the console has it (a wide character in its two cells,
// a cluster whole in one), and a frame again writes nothing.
TEST(RendererThroughTheEmulator, WideCharactersAndClustersShowInTheirCells) {
  std::mt19937 random(31);
  Emulator emulator(console::kRows, console::kColumns);
  console::Renderer renderer({.columns = WideAndJoiningColumns});
  console::Screen screen;
  screen.ClearScreen();
  const console::CellCharacter beyond[] = {console::kBeyondCodePage + 0x0436,
                                           console::kBeyondCodePage + 0x0378,
                                           console::kBeyondCodePage + 0x20AC};
  const console::CellCharacter wide[] = {console::kBeyondCodePage + 0x4E2D,
                                         console::kBeyondCodePage + 0x1F600,
                                         screen.Clusters().CellOf(U"\u6587\u0301")};
  const console::CellCharacter clusters[] = {screen.Clusters().CellOf(U"e\u0301"),
                                             screen.Clusters().CellOf(U"\u2764\uFE0F"),
                                             screen.Clusters().CellOf(U"a\u0378")};
  std::vector<console::CellCharacter> run;
  for (int round = 0; round < 60; ++round) {
    for (int k = 0; k < 6; ++k) {
      run.clear();
      for (int n = int(random() % 30); n > 0; --n) {
        switch (random() % 4) {
          case 0:
            run.push_back(random() % 256);
            break;
          case 1:
            run.push_back(beyond[random() % std::size(beyond)]);
            break;
          case 2:
            run.insert(run.end(), {wide[random() % std::size(wide)], console::kContinuation});
            break;
          default:
            run.push_back(clusters[random() % std::size(clusters)]);
        }
      }
      screen.SetColors(int(random() % 16), int(random() % 8));
      screen.MoveCursor(1 + int(random() % console::kRows), 1 + int(random() % console::kColumns));
      screen.WriteCharacters(run);
    }
    console::Frame frame{screen.State().cells};
    frame.clusters = &screen.Clusters();
    frame.fullScreen = true;
    std::string out;
    renderer.Render(frame, out);
    emulator.Feed(out);
    for (int r = 1; r <= console::kRows; ++r) {
      const console::ScreenCell* row = &screen.State().cells[(r - 1) * console::kColumns];
      for (int c = 1; c <= console::kColumns; ++c) {
        const VTermScreenCell got = emulator.Cell(r, c);
        // (The emulator marks a right half in its first character and may
        // keep there the marks of what stood before.)
        std::u32string shown;
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && got.chars[i] != 0; ++i)
          shown += char32_t(got.chars[i]);
        if (got.chars[0] == uint32_t(-1)) shown.resize(1);
        if (shown.empty()) shown = U" ";
        ASSERT_EQ(shown, ExpectedCell(row, c, screen.Clusters(), WideAndJoiningColumns))
            << "round " << round << ", cell " << r << "," << c;
        // (The emulator keeps no colours for a wide character's right half.)
        if (shown != U"\xFFFFFFFF") {
          ASSERT_EQ(PcColor(got.bg), (row[c - 1].attribute >> 4) & 7) << r << "," << c;
        }
      }
    }
    std::string again;
    renderer.Render(frame, again);
    EXPECT_EQ(again, "") << "round " << round;
  }
}

TEST(RendererThroughTheEmulator, BeforeFullScreenTheRestOfTheTerminalStays) {
  Emulator emulator(30, 100);
  emulator.Feed("first line\r\nsecond line\r\n\r\n\r\nfifth line\x1b[10;1H");
  console::Renderer renderer;
  renderer.SetSize(30, 100);
  renderer.SetInline(console::InlineStartAt(10, 1), 0, 0);
  std::array<console::ScreenCell, console::kCells> cells;
  cells.fill({32, 7});
  for (int c = 1; c <= 5; ++c) cells[9 * console::kColumns + c - 1] = {uint8_t("Hello"[c - 1]), 7};
  console::Frame frame{cells};
  frame.row = 11;
  std::string out;
  renderer.Render(frame, out);
  emulator.Feed(out);
  auto rowText = [&](int r, int n) {
    std::string text;
    for (int c = 1; c <= n; ++c) {
      uint32_t ch = emulator.Cell(r, c).chars[0];
      text += ch == 0 ? ' ' : static_cast<char>(ch);
    }
    return text;
  };
  EXPECT_EQ(rowText(1, 10), "first line");
  EXPECT_EQ(rowText(2, 11), "second line");
  EXPECT_EQ(rowText(5, 10), "fifth line");
  EXPECT_EQ(rowText(10, 6), "Hello ");
  EXPECT_EQ(PcColor(emulator.Cell(10, 1).bg), 0);                      // written: black, explicit
  EXPECT_TRUE(emulator.Cell(10, 6).bg.type & VTERM_COLOR_DEFAULT_BG);  // not written: as it was
}

}  // namespace
