// Fuzz target: the text viewer on any file, code page 437 or UTF-8, under any
// key stream. After every key `topLine` lies between 1 and `lineCount` (1 when
// there are no lines) and `leftColumn` between 1 and 32767; after every redraw
// the position field on row 1 shows those numbers, and rows 2-24 show the
// file's lines from topLine on, each from its leftColumn-th column (as the
// line reader reads the lines, laid out by fuzz/utf8_text.h with the Unicode
// rules: clusters in one cell, wide characters in two, one cut by an edge of
// the window as the stand-in); row 25 shows the title's first 80 columns of
// whole units; on leaving every file is closed. F1's help leaves the screen
// as it found it, and ] and [ move the top line to a page's start or not at
// all.
//
// Input: an options byte (bit 0: run TextViewer whole, all keys in one stream,
// and check the state and the screen it leaves; otherwise its phases one by
// one, checked after every key; bit 1: the title and the file are UTF-8, their
// bytes made by fuzz::Utf8TextOf from the input's; bits 2-7: the pages' lengths,
// see PageStartsOf), the document title (a
// length byte, mod 96, and its bytes), the file (its length in two bytes, then
// its bytes), the number of keys typed during the indexing pass (phases only),
// then keys (fuzz::KeysOf; 0 59 is F1; the digits, g, %, (, ), ^, $, [ and
// ] among the characters). Two Escs end the stream: the first closes a
// search prompt the keys left open, or forgets a number typed, the second
// (or the first, when neither is) leaves.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "console/screen.h"
#include "document/line_reader.h"
#include "document/text_space.h"
#include "fuzz_support.h"
#include "tests/support/scripted_keyboard.h"
#include "utf8_text.h"
#include "viewer/viewer.h"

namespace {

using base::Text;
using document::Encoding;
using fuzz::Bytes;
using fuzz::Fail;
using fuzz::Require;
using test::Keys;

constexpr int kFieldRow = viewer::Viewer::kFieldRow;
constexpr int kFieldColumn = viewer::Viewer::kFieldColumn;
constexpr size_t kWindow = viewer::Viewer::kWindowWidth;

// The file's lines as they show, read by the line reader on its own.
struct Lines {
  fuzz::LaidOut shown;          // their cells, one after the other
  std::vector<size_t> ends{0};  // line n is shown.cells[ends[n - 1], ends[n])
  size_t Count() const { return ends.size() - 1; }
};

// Into one Lines kept from input to input, for its room; the screen's table
// gives the clusters their cells.
const Lines& ReadLines(base::File file, const document::TextSpace& texts, Encoding encoding,
                       console::ClusterTable& clusters) {
  static Lines lines;
  lines.shown.cells.clear();
  lines.ends.resize(1);
  document::LineReader reader(std::move(file), texts);
  static Text line;
  while (!reader.AtEndOfData()) {
    reader.ReadTextLine(line);
    fuzz::LayOut(line, encoding, clusters, lines.shown);
    lines.ends.push_back(lines.shown.cells.size());
  }
  return lines;
}

// A row's characters (the attributes are the search's, not checked here),
// the cells read as the four bytes they are, the character the low three
// (not checked by the sanitizers: the row and the text are read in bounds;
// plain pointers, as a sanitized call would not be inlined here).
__attribute__((no_sanitize("address", "undefined"))) bool RowShows(const console::Screen& screen,
                                                                   int row,
                                                                   std::u32string_view want) {
  static_assert(sizeof(console::ScreenCell) == sizeof(uint32_t));
  const uint32_t* cells = reinterpret_cast<const uint32_t*>(&screen.At(row, 1));
  const char32_t* text = want.data();
  const size_t n = std::min(want.size(), kWindow);
  uint32_t differ = 0;
  for (size_t c = 0; c < n; ++c) differ |= (cells[c] & 0xFFFFFF) ^ text[c];
  for (size_t c = n; c < kWindow; ++c) differ |= (cells[c] & 0xFFFFFF) ^ U' ';
  return differ == 0;
}

// Rows 2-24: the lines from topLine (from the file's start when there are
// none), each from leftColumn on, blanks after its end and after the last line.
void CheckRows(const console::Screen& screen, const viewer::ViewerState& state,
               const Lines& lines) {
  const size_t top = state.lineCount > 0 ? size_t(state.topLine) : 1;
  static std::u32string want;
  for (int row = viewer::Viewer::kFirstTextRow; row <= viewer::Viewer::kLastTextRow; ++row) {
    const size_t line = top + size_t(row - viewer::Viewer::kFirstTextRow);
    std::u32string_view cells;
    if (line <= lines.Count())
      cells = std::u32string_view(lines.shown.cells)
                  .substr(lines.ends[line - 1], lines.ends[line] - lines.ends[line - 1]);
    fuzz::Window(cells, state.leftColumn, kWindow, want);
    Require(RowShows(screen, row, want), "a text row does not show its line from leftColumn");
  }
}

// Row 25: the title's first 80 columns, then blanks.
void CheckTitle(const console::Screen& screen, const std::u32string& title) {
  Require(RowShows(screen, viewer::Viewer::kTitleRow, title),
          "row 25 does not show the title's first 80 columns");
}

void CheckPosition(const viewer::ViewerState& state) {
  Require(state.lineCount >= 0, "the line count is negative");
  if (state.lineCount == 0) {
    Require(state.topLine == 1, "topLine is not 1 in a file without lines");
  } else {
    Require(state.topLine >= 1 && state.topLine <= state.lineCount,
            "topLine is outside 1 to lineCount");
  }
  Require(state.leftColumn >= 1 && state.leftColumn <= viewer::Viewer::kMaxLeftColumn,
          "leftColumn is out of range");
}

// The code a cell shows, as Screen::CharAt gives it (code 0 as 32), read here
// without the cell screen's argument checks: they are not what this target
// tests, and a call per cell of row 1 after every redraw costs the checks'
// compares, traced for the fuzzer, on every cell.
uint8_t Shown(const console::Screen& screen, int row, int column) {
  const uint8_t code = screen.At(row, column).character;
  return code == 0 ? 32 : code;
}

// The position field as a redraw writes it, read back from row 1: it ends by
// column 80, and every cell before it is still a blank of the prepared row,
// unless row 1 tells about a search until the next key.
void CheckPositionField(const console::Screen& screen, const viewer::ViewerState& state,
                        bool searchMessage) {
  const Text field = console::NumberText(state.lineCount) + ":" +
                     console::NumberText(state.topLine) + ":" +
                     console::NumberText(state.leftColumn);
  const int start = std::min(kFieldColumn, console::kColumns + 1 - int(field.size()));
  for (size_t i = 0; i < field.size(); ++i) {
    const int column = start + int(i);
    Require(Shown(screen, kFieldRow, column) == static_cast<uint8_t>(field[i]),
            "the position field does not show the viewer's position");
  }
  if (searchMessage) return;
  for (int column = 1; column < start; ++column)
    Require(Shown(screen, kFieldRow, column) == ' ' &&
                screen.At(kFieldRow, column).attribute ==
                    console::AttributeOf(viewer::Viewer::kPreparedColors),
            "row 1 before the position field is not as it was prepared");
}

// The lines at which the file's pages start: none for a seed of 0; else from
// line 1 on pages of 1 to 29 lines, as the seed spreads them, up to lines
// past the file's last (which lead nowhere).
std::vector<int64_t> PageStartsOf(uint8_t seed, size_t lines) {
  std::vector<int64_t> starts;
  if (seed == 0) return starts;
  for (int64_t start = 1, page = 1; start <= int64_t(lines) + 30; ++page) {
    starts.push_back(start);
    start += 1 + (page * seed) % 29;
  }
  return starts;
}

// What a key did beyond the checks after every key: F1's help put back the
// cells, the cursor and the colours it found (when nothing stood on row 1 to
// be taken away first), and ] and [ left the top line or moved it to a page's start.
void CheckKey(console::Key key, const console::ScreenState& before, bool rowOneClear,
              const console::Screen& screen, int32_t topBefore, int32_t top,
              const std::vector<int64_t>& starts) {
  if (key == console::Key::Extended(console::ScanCode::kF1) && rowOneClear) {
    const console::ScreenState& after = screen.State();
    Require(after.cells == before.cells && after.row == before.row &&
                after.column == before.column && after.foreground == before.foreground &&
                after.background == before.background,
            "the key help did not leave the screen as it found it");
  }
  if (key == console::Key::Character(']') || key == console::Key::Character('[')) {
    Require(top == topBefore || std::binary_search(starts.begin(), starts.end(), int64_t(top)),
            "] or [ moved the top line elsewhere than to a page's start");
    Require(key == console::Key::Character(']') ? top >= topBefore : top <= topBefore,
            "] moved the top line back, or [ on");
  }
}

void CheckScreen(const console::Screen& screen) {
  const console::ScreenState& s = screen.State();
  Require(
      s.row >= 1 && s.row <= console::kRows && s.column >= 1 && s.column <= console::kColumns + 1,
      "the viewer left the cursor off the screen");
}

// TextViewer's phases with a check after every key.
void RunPhases(console::Screen& screen, const fuzz::MemoryFile& file, const Text& title,
               Encoding encoding, uint8_t pagesSeed, Keys indexKeys, Keys keys) {
  const document::TextSpace texts;
  const Lines& lines = ReadLines(file.Open(), texts, encoding, screen.Clusters());
  const std::u32string titleCells = fuzz::CellsOf(title, encoding, kWindow, screen.Clusters());
  const std::vector<int64_t> starts = PageStartsOf(pagesSeed, lines.Count());
  viewer::Viewer viewer(screen, file.Open(), title, texts, encoding);
  viewer.SetPageStarts(starts);
  test::ScriptedKeyboard indexKeyboard(std::move(indexKeys));
  viewer.IndexLines(indexKeyboard);
  Require(viewer.State().lineCount == viewer.Index().Count(),
          "the line count is not the number of lines indexed");
  keys.push_back(console::keys::kEsc);
  keys.push_back(console::keys::kEsc);
  test::ScriptedKeyboard keyboard(std::move(keys));
  viewer.StartDisplay();
  CheckPosition(viewer.State());
  CheckPositionField(screen, viewer.State(), viewer.ShowsSearchMessage());
  CheckRows(screen, viewer.State(), lines);
  CheckTitle(screen, titleCells);
  // The screen before a key, kept from key to key for its room.
  static console::ScreenState before;
  for (;;) {
    const int64_t redraws = viewer.State().redraws;
    const int32_t top = viewer.State().topLine;
    const bool rowOneClear = viewer.NumberTyped().empty() && !viewer.ShowsSearchMessage();
    const console::Key key = keyboard.AwaitKey();
    if (key == console::Key::Extended(console::ScanCode::kF1)) before = screen.State();
    const bool redraw = viewer.HandleKey(key, keyboard);
    CheckPosition(viewer.State());
    CheckScreen(screen);
    CheckKey(key, before, rowOneClear, screen, top, viewer.State().topLine, starts);
    if (viewer.QuitRequested()) break;
    if (redraw) {
      viewer.Redraw();
      Require(viewer.State().redraws == redraws + 1, "a redraw was not counted");
      CheckPositionField(screen, viewer.State(), viewer.ShowsSearchMessage());
      CheckRows(screen, viewer.State(), lines);
      CheckScreen(screen);
    }
  }
  viewer.Leave();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::MemoryFile file("tmp.kvr");
  Bytes in(data, size);
  const uint8_t options = in.Byte();
  const bool whole = (options & 1) != 0;
  const Encoding encoding = (options & 2) != 0 ? Encoding::kUtf8 : Encoding::kCodePage437;
  // Kept from input to input, for their room.
  static Text title, utf8;
  title.assign(in.Take(in.Byte() % 96));
  const std::string_view bytes = in.Take(in.Word());
  if (encoding == Encoding::kUtf8) {
    fuzz::Utf8TextOf(title, utf8);
    title.swap(utf8);
    fuzz::Utf8TextOf(bytes, utf8);
    file.Write(utf8);
  } else {
    file.Write(bytes);
  }
  const size_t indexKeyCount = whole ? 0 : in.Byte();
  Keys indexKeys = fuzz::KeysOf(in, indexKeyCount);
  Keys keys = fuzz::KeysOf(in, SIZE_MAX);

  console::Screen screen;
  try {
    if (whole) {
      keys.push_back(console::keys::kEsc);
      keys.push_back(console::keys::kEsc);
      test::ScriptedKeyboard keyboard(std::move(keys));
      const document::TextSpace texts;
      const Lines& lines = ReadLines(file.Open(), texts, encoding, screen.Clusters());
      const viewer::ViewerState state =
          viewer::TextViewer(screen, file.Open(), title, keyboard, texts, encoding,
                             PageStartsOf(options >> 2, lines.Count()));
      CheckPosition(state);
      CheckRows(screen, state, lines);
      CheckTitle(screen, fuzz::CellsOf(title, encoding, kWindow, screen.Clusters()));
      CheckScreen(screen);
    } else {
      RunPhases(screen, file, title, encoding, options >> 2, std::move(indexKeys), std::move(keys));
    }
  } catch (const base::NormalEnd&) {
    // Whole, the indexing pass may take the closing Esc among its keys; the
    // stream then runs out and the program ends as at the end of redirected input.
    Require(whole, "the viewer read keys after the Esc that ends the stream");
  } catch (const base::RunTimeError&) {
    // Where the program would end; nothing in a viewing of a readable file fails.
    Fail("the viewer raised a run-time error");
  }
  return 0;
}
