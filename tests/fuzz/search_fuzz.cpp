// Fuzz target: the viewer's search (/ ? n N) on any file, code page 437 or
// UTF-8, against a plain search over the same lines: each line as the line
// reader reads it, laid out in units as the viewer shows it (a code, or a
// cluster by the Unicode rules, in its columns; tabs widened;
// fuzz/utf8_text.h), each unit a key (its characters, folded by the
// library's case mappings when the text has no capitals; a stray byte of a
// UTF-8 line matches nothing typed), the text's keys found with
// std::u32string_view::find. The search itself finds the first line that
// shows the text and the columns where it first shows, from the top line for
// a new text forward and from the line after (before) it otherwise.
// After every search: the line found is topLine and nothing else moved but
// leftColumn, which moves only when the match lies outside the columns shown
// (to 1 when it shows from there, else to the match less the search context);
// a search that finds nothing says so on row 1 and leaves the view; Esc
// between two blocks of a long search leaves the view too, and only where the
// search had more blocks to read; rows 2-24 show the lines from topLine at
// leftColumn, every cell of every place of the text on them highlighted,
// nothing else. The prompt takes every character typed (none rings the bell).
//
// Input: an options byte (bits 0-1: the search reads 1024 << b bytes a
// block; bit 2: it reads its usual block instead, one for any file here;
// bit 3: the file is a UTF-8 one, its bytes made by fuzz::Utf8TextOf from the
// input's), the file (its length in two bytes, then its bytes), then
// actions, each an action byte and what the action needs. Bits 0-2: the key
// (/, ?, n, N, PgDn, End, Home, Right 1 + (the next byte mod 32) times, with
// one redraw after them); bits 3-5: how many looks at the keyboard between
// blocks find no key before one finds Esc (7: none finds Esc); bit 6, for /
// and ?: Esc in the prompt instead of Enter. / and ? are followed by their
// text, a length byte (mod 56) and that many bytes, of which the printable
// ones are typed (in a UTF-8 file: the characters fuzz::Utf8TextOf makes of
// them, but for stray bytes and control codes, as far as they fit in the
// prompt). At most 4 actions.
#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "console/screen.h"
#include "document/line_reader.h"
#include "document/text_search.h"
#include "document/text_space.h"
#include "fuzz_support.h"
#include "tests/support/scripted_keyboard.h"
#include "utf8_text.h"
#include "viewer/search.h"
#include "viewer/viewer.h"

namespace {

using base::Text;
using console::Key;
using document::Encoding;
using fuzz::Bytes;
using fuzz::Fail;
using fuzz::Require;
using test::Keys;
using viewer::SearchDirection;
using viewer::Viewer;

// The longest text typed: it fits in the prompt however far left the position
// field starts (at column 58 with the widest numbers these files give).
constexpr size_t kLongestText = 55;
constexpr size_t kWindow = Viewer::kWindowWidth;
constexpr int kTextRows = Viewer::kLastTextRow - Viewer::kFirstTextRow + 1;
// The actions of one input; the bytes after them are not used. Nearly every
// action redraws, so the time per input is the number of actions: 4 reach as
// many edges in a minute as 6 (1,302 and 1,301 against 1,289 and 1,298, from
// the corpus), with two fifths more executions.
constexpr int kMostActions = 4;
const uint8_t kTextAttribute = console::AttributeOf(Viewer::kTextColors);
const uint8_t kHighlightAttribute = console::AttributeOf(Viewer::kHighlightColors);
static_assert(sizeof(console::ScreenCell) == 4, "cells are compared as bytes");

// The file's lines, read and laid out independently of the viewer's index,
// all in one text of cells and one of keys (so that a file of many lines
// costs few allocations).
struct Lines {
  fuzz::LaidOut laid;
  fuzz::UnitKeys exact{false}, folded{true};
  std::vector<size_t> cellEnds{0};  // line n's cells are laid.cells[cellEnds[n - 1], cellEnds[n])
  std::vector<size_t> unitEnds{0};  // its units' keys [unitEnds[n - 1], unitEnds[n])
  std::vector<int64_t> starts{0};   // where each line starts in the file; [0] unused
  int64_t dataEnd = 1;              // just past the last line
  int32_t Count() const { return int32_t(cellEnds.size()) - 1; }
  std::u32string_view Cells(int32_t line) const {
    return std::u32string_view(laid.cells)
        .substr(cellEnds[line - 1], cellEnds[line] - cellEnds[line - 1]);
  }
  std::u32string_view Keys(int32_t line, bool ignoringCase) const {
    return std::u32string_view(ignoringCase ? laid.folded : laid.exact)
        .substr(unitEnds[line - 1], unitEnds[line] - unitEnds[line - 1]);
  }
  // The first column of the line's unit `unit` (its count: one past its last).
  int64_t Column(int32_t line, size_t unit) const {
    return laid.columns[unitEnds[line - 1] + size_t(line - 1) + unit];
  }
  // Where the line after `line` starts.
  int64_t EndOf(int32_t line) const { return line < Count() ? starts[line + 1] : dataEnd; }
};

// Into one Lines kept from input to input, for its room.
Lines& ReadLines(base::File file, const document::TextSpace& texts, Encoding encoding,
                 console::ClusterTable& clusters) {
  static Lines lines;
  lines.laid.cells.clear();
  lines.laid.exact.clear();
  lines.laid.folded.clear();
  lines.laid.columns.clear();
  lines.cellEnds.resize(1);
  lines.unitEnds.resize(1);
  lines.starts.resize(1);
  document::LineReader reader(std::move(file), texts);
  static Text line;
  while (!reader.AtEndOfData()) {
    lines.starts.push_back(reader.File().Position());
    reader.ReadTextLine(line);
    fuzz::LayOut(line, encoding, clusters, lines.laid, &lines.exact, &lines.folded);
    lines.cellEnds.push_back(lines.laid.cells.size());
    lines.unitEnds.push_back(lines.laid.exact.size());
  }
  lines.dataEnd = reader.File().Position();
  return lines;
}

// A text as the search takes it: matched without regard to case when it has
// no capitals, its units' keys those of the lines.
struct Needle {
  Needle(std::string_view typed, Encoding encoding, Lines& lines)
      : text(typed), ignoresCase(!fuzz::HasCapital(typed, encoding)) {
    static std::vector<fuzz::Unit> units;
    const fuzz::EmptiedOnReturn emptied(units);
    fuzz::UnitsOf(typed, encoding, units);
    for (const fuzz::Unit& unit : units)
      key += (ignoresCase ? lines.folded : lines.exact).KeyOf(unit, encoding);
  }
  std::string text;
  bool ignoresCase;
  std::u32string key;
};

struct Hit {
  int32_t line;
  int64_t column;  // where the match begins, 1 = the line's first column
  int64_t lastColumn;
};

// The plain search: line after line from `first`, the first that shows the text.
std::optional<Hit> Find(const Lines& lines, const Needle& needle, SearchDirection direction,
                        int32_t first) {
  const int step = direction == SearchDirection::kForward ? 1 : -1;
  for (int32_t line = first; line >= 1 && line <= lines.Count(); line += step) {
    const size_t at = lines.Keys(line, needle.ignoresCase).find(needle.key);
    if (at != std::u32string_view::npos)
      return Hit{line, lines.Column(line, at), lines.Column(line, at + needle.key.size()) - 1};
  }
  return std::nullopt;
}

// Whether a search stopped after `blocks` blocks may not yet have come to the
// line it was to find (or to the end of what it searches). A block after the
// first brings blockBytes less the overlap new bytes.
bool MayStopThere(const Lines& lines, SearchDirection direction, int32_t first,
                  const std::optional<Hit>& hit, int64_t blocks, int64_t blockBytes) {
  const int64_t reach =
      blockBytes + (blocks - 1) * (blockBytes - int64_t(viewer::FileSearch::kOverlapBytes));
  if (direction == SearchDirection::kForward) {
    const int64_t needed = hit ? lines.EndOf(hit->line) : lines.dataEnd;
    return needed > lines.starts[first] + reach;
  }
  const int64_t needed = hit ? lines.starts[hit->line] : 1;
  return needed < lines.EndOf(first) - reach;
}

// What the search has left behind so far: the text highlighted, the last one.
struct Model {
  bool highlighting = false;
  std::optional<Needle> last;
  SearchDirection lastDirection = SearchDirection::kForward;
};

// The window's characters as cells in one attribute, each made as the four
// bytes it is (a cell by its fields takes a masked store each).
void CellsIn(const char32_t* window, uint8_t attribute, console::ScreenCell* out) {
  static const bool cellsAsWords =
      std::bit_cast<uint32_t>(console::ScreenCell{U'A', 0x12}) == (0x12000000u | U'A');
  Require(cellsAsWords, "a cell is not its character with the attribute above it");
  const uint32_t high = uint32_t(attribute) << 24;
  uint32_t words[kWindow];
  for (size_t c = 0; c < kWindow; ++c) words[c] = uint32_t(window[c]) | high;
  std::memcpy(out, words, sizeof words);
}

// Rows 2-24: the lines from topLine at leftColumn, blanks after their ends,
// every cell that a place of the highlighted text covers in black on cyan.
void CheckRows(const console::Screen& screen, const Viewer& viewer, const Lines& lines,
               const Model& model) {
  const int32_t top = viewer.State().topLine;
  const int64_t left = viewer.State().leftColumn;
  static std::u32string window;
  for (int row = Viewer::kFirstTextRow; row <= Viewer::kLastTextRow; ++row) {
    const int32_t line = top + row - Viewer::kFirstTextRow;
    const bool isLine = line <= lines.Count();
    // The row as it must be: the cells, then the places of the text.
    fuzz::Window(isLine ? lines.Cells(line) : U"", left, kWindow, window);
    std::array<console::ScreenCell, kWindow> want;
    CellsIn(window.data(), kTextAttribute, want.data());
    if (model.highlighting && isLine) {
      const Needle& needle = *model.last;
      const std::u32string_view in = lines.Keys(line, needle.ignoresCase);
      for (size_t at = in.find(needle.key); at != std::u32string_view::npos;
           at = in.find(needle.key, at + 1)) {
        const int64_t from = lines.Column(line, at);
        const int64_t to = lines.Column(line, at + needle.key.size()) - 1;
        for (int64_t column = std::max(from, left); column <= to; ++column)
          if (column < left + int64_t(kWindow))
            want[size_t(column - left)].attribute = kHighlightAttribute;
      }
    }
    const console::ScreenCell* cells = &screen.At(row, 1);
    if (std::memcmp(want.data(), cells, sizeof want) == 0) continue;
    for (size_t c = 0; c < kWindow; ++c) {
      Require(cells[c].character == want[c].character,
              "a text row does not show its line from leftColumn");
      Require(cells[c].attribute == want[c].attribute,
              want[c].attribute == kHighlightAttribute
                  ? "a place of the text is not highlighted"
                  : "a cell is highlighted that no place of the text covers");
    }
  }
}

// Row 1 tells that the text was not found, in the prompt's columns.
void CheckNotFoundMessage(console::Screen& screen, const Viewer& viewer, const Needle& needle,
                          Encoding encoding) {
  Require(viewer.ShowsSearchMessage(), "a search that found nothing did not say so");
  const std::u32string message =
      fuzz::CellsOf("Not found: " + needle.text, encoding, kLongestText, screen.Clusters());
  for (size_t i = 0; i < message.size(); ++i)
    Require(screen.At(Viewer::kFieldRow, int(i) + 1).character == message[i],
            "row 1 does not say which text was not found");
}

// Where the search's rule puts leftColumn for a match at columns [column, end].
int32_t LeftColumnFor(int64_t column, int64_t end, int32_t left) {
  if (column >= left && end < int64_t(left) + int64_t(kWindow)) return left;
  if (end <= int64_t(kWindow)) return 1;
  return int32_t(std::clamp<int64_t>(column - Viewer::kSearchContext, 1, Viewer::kMaxLeftColumn));
}

class Session {
 public:
  Session(console::Screen& screen, Lines& lines, Viewer& viewer, document::LineReader& reader,
          size_t blockBytes, Encoding encoding)
      : screen_(screen),
        lines_(lines),
        viewer_(viewer),
        blockBytes_(int64_t(blockBytes)),
        encoding_(encoding),
        search_(reader, viewer.Index(), blockBytes) {}

  void Run(Bytes& in) {
    CheckView();
    for (int done = 0; !in.Empty() && done < kMostActions; ++done) {
      const uint8_t action = in.Byte();
      const int looks = (action >> 3) & 7;  // quiet looks before the Esc; 7: no Esc
      switch (action & 7) {
        case 0:
        case 1: {
          const SearchDirection direction =
              (action & 7) == 0 ? SearchDirection::kForward : SearchDirection::kBackward;
          Keys typed;
          typed.reserve(kLongestText + 9);  // the text, Enter or Esc, and up to 7 looks and an Esc
          const std::string text = TextOf(in, typed);
          Search(direction, text, std::move(typed), (action & 0x40) != 0, looks);
          break;
        }
        case 2:
        case 3:
          SearchAgain((action & 7) == 3, looks);
          break;
        case 4:
          Press(console::keys::kPgDn, 1);
          break;
        case 5:
          Press(console::keys::kEnd, 1);
          break;
        case 6:
          Press(console::keys::kHome, 1);
          break;
        case 7:
          Press(console::keys::kRight, 1 + in.Byte() % 32);
          break;
      }
      CheckView();
    }
  }

 private:
  // The text typed, in the file's encoding, and its keys.
  std::string TextOf(Bytes& in, Keys& keys) const {
    const std::string_view bytes = in.Take(in.Byte() % (kLongestText + 1));
    std::string text;
    if (encoding_ == Encoding::kCodePage437) {
      for (char c : bytes) {
        if (static_cast<uint8_t>(c) < 32 || static_cast<uint8_t>(c) == 127) continue;
        text += c;
        keys.push_back(Key::Character(static_cast<uint8_t>(c)));
      }
      return text;
    }
    // The characters that can be typed, then as many of them as fit in the
    // prompt's columns and bytes. The units of the first n characters are
    // those of all that begin before the n-th ends, so one reading gives the
    // columns of every such text.
    static std::string made, typable;
    static std::vector<char32_t> codes;
    static std::vector<fuzz::Unit> units;
    const fuzz::EmptiedOnReturn emptied(units);
    fuzz::Utf8TextOf(bytes, made);
    typable.clear();
    codes.clear();
    for (size_t i = 0; i < made.size();) {
      const fuzz::Character c = fuzz::DecodeOne(made.data() + i, made.size() - i);
      const std::string_view bytesOfIt = std::string_view(made).substr(i, c.length);
      i += c.length;
      if (c.stray || fuzz::IsControlCode(c.codePoint) ||
          (c.codePoint >= 0x80 && c.codePoint < 0xA0))
        continue;
      typable += bytesOfIt;
      codes.push_back(c.codePoint);
    }
    fuzz::UnitsOf(typable, encoding_, units);
    size_t end = 0, taken = 0, columns = 0;
    auto unit = units.begin();
    for (const char32_t code : codes) {
      if (unit != units.end() && unit->offset == end) columns += size_t((unit++)->columns);
      end += fuzz::DecodeOne(typable.data() + end, typable.size() - end).length;
      if (end > document::kMostSearchBytes || columns > kLongestText) break;
      keys.push_back(console::KeyOfCharacter(code));
      taken = end;
    }
    text.assign(typable, 0, taken);
    return text;
  }

  // The looks between blocks: `looks` that find no key, then one that finds Esc.
  static void AddLooks(int looks, Keys& keys) {
    if (looks == 7) return;
    keys.insert(keys.end(), size_t(looks), Key());
    keys.push_back(console::keys::kEsc);
  }

  // Rows 2-24 after a redraw; without one they must be as they were. A
  // redraw of the view last checked, highlighting the same, must give the
  // rows checked then, byte for byte.
  void CheckView() {
    const console::ScreenCell* rows = &screen_.At(Viewer::kFirstTextRow, 1);
    if (viewer_.State().redraws != checkedRedraws_) {
      const bool sameView = checkedRedraws_ >= 0 && checkedTop_ == viewer_.State().topLine &&
                            checkedLeft_ == viewer_.State().leftColumn &&
                            checkedHighlight_ == model_.highlighting &&
                            (!model_.highlighting || checkedText_ == model_.last->text);
      if (!sameView || std::memcmp(rows, checkedRows_.data(), sizeof checkedRows_) != 0) {
        CheckRows(screen_, viewer_, lines_, model_);
        std::memcpy(checkedRows_.data(), rows, sizeof checkedRows_);
      }
      checkedRedraws_ = viewer_.State().redraws;
      checkedTop_ = viewer_.State().topLine;
      checkedLeft_ = viewer_.State().leftColumn;
      checkedHighlight_ = model_.highlighting;
      if (model_.highlighting) checkedText_ = model_.last->text;
    } else {
      Require(std::memcmp(rows, checkedRows_.data(), sizeof checkedRows_) == 0,
              "the text rows changed without a redraw");
    }
  }

  // A key that is no search, `times` over, then a redraw if one asked for it:
  // the state is what the viewer says.
  void Press(Key key, int times) {
    test::ScriptedKeyboard keyboard;
    bool redraw = false;
    for (int i = 0; i < times; ++i) redraw = viewer_.HandleKey(key, keyboard) || redraw;
    if (redraw) viewer_.Redraw();
  }

  void Search(SearchDirection direction, const std::string& text, Keys keys, bool escInPrompt,
              int looks) {
    keys.push_back(escInPrompt ? console::keys::kEsc : console::keys::kEnter);
    AddLooks(looks, keys);
    const Key key = Key::Character(direction == SearchDirection::kForward ? '/' : '?');
    if (escInPrompt) {
      // Esc in the prompt: the highlight goes, nothing else changes.
      const bool wasHighlighting = model_.highlighting;
      model_.highlighting = false;
      Expect(key, std::move(keys), /*redrawUnlessFound=*/wasHighlighting, nullptr, direction,
             /*fromTopLine=*/false, looks);
      return;
    }
    if (text.empty()) {
      Expect(key, std::move(keys), /*redrawUnlessFound=*/false, nullptr, direction,
             /*fromTopLine=*/false, looks);
      return;
    }
    const bool highlightChanged = !model_.highlighting || model_.last->text != text;
    model_.last.emplace(text, encoding_, lines_);
    model_.lastDirection = direction;
    // A new text forward looks at the top line itself; backward, the line before it.
    Expect(key, std::move(keys), highlightChanged, &*model_.last, direction,
           /*fromTopLine=*/direction == SearchDirection::kForward, looks);
  }

  void SearchAgain(bool reversed, int looks) {
    const Key key = Key::Character(reversed ? 'N' : 'n');
    Keys keys;
    AddLooks(looks, keys);
    if (!model_.last) {
      Expect(key, std::move(keys), /*redrawUnlessFound=*/false, nullptr, SearchDirection::kForward,
             /*fromTopLine=*/false, looks);
      return;
    }
    SearchDirection direction = model_.lastDirection;
    if (reversed)
      direction = direction == SearchDirection::kForward ? SearchDirection::kBackward
                                                         : SearchDirection::kForward;
    Expect(key, std::move(keys), /*redrawUnlessFound=*/!model_.highlighting, &*model_.last,
           direction, /*fromTopLine=*/false, looks);
  }

  // The viewer's search itself, with no Esc: the line and the column where
  // the text first shows on it. What the viewer's own search found, unless
  // Esc stopped it; then a search of the target's own, run to its end.
  void CheckFileSearch(const Needle& needle, SearchDirection direction, int32_t first,
                       const std::optional<Hit>& hit) {
    viewer::SearchResult result = viewer_.LastSearchResult();
    if (result.outcome == viewer::SearchResult::Outcome::kStopped) {
      test::ScriptedKeyboard quiet;
      const document::SearchText text(needle.text, encoding_);
      result = search_.Find(text, direction, first, quiet,
                            {screen_, Viewer::kPromptLayout, std::chrono::hours(1)});
    }
    if (!hit) {
      Require(result.outcome == viewer::SearchResult::Outcome::kNotFound,
              "the search found a line that does not show the text");
      return;
    }
    Require(result.outcome == viewer::SearchResult::Outcome::kFound && result.line == hit->line,
            "the search did not find the first line that shows the text");
    Require(result.column == hit->column && result.lastColumn == hit->lastColumn,
            "the search found the text at other columns");
  }

  // Hands the viewer the key with the keys after it, and checks what it did:
  // when it searches (`needle` not null), against the plain search from the
  // top line (`fromTopLine`) or the line after or before it.
  void Expect(Key key, Keys keys, bool redrawUnlessFound, const Needle* needle,
              SearchDirection direction, bool fromTopLine, int looks) {
    const viewer::ViewerState before = viewer_.State();
    const uint32_t bells = screen_.State().bells;
    test::ScriptedKeyboard keyboard(std::move(keys));
    const bool redraw = viewer_.HandleKey(key, keyboard);
    const viewer::ViewerState after = viewer_.State();
    Require(after.lineCount == before.lineCount, "a search changed the line count");
    Require(screen_.State().bells == bells, "the prompt refused a character that fits");
    bool found = false;
    if (needle != nullptr) {
      model_.highlighting = true;
      const Needle& text = *needle;
      const int32_t step = fromTopLine ? 0 : direction == SearchDirection::kForward ? 1 : -1;
      const int32_t first = before.topLine + step;
      const std::optional<Hit> hit = Find(lines_, text, direction, first);
      CheckFileSearch(text, direction, first, hit);
      const bool escRead = looks != 7 && keyboard.Left() == 0;
      // A search that Esc stopped before it reached a match on the top line
      // itself leaves the view as finding it may: told apart by what Esc
      // could stop, and by the redraw where that differs.
      const bool stoppedOnTheTopLine =
          escRead && hit && hit->line == before.topLine && after.leftColumn == before.leftColumn &&
          redraw == redrawUnlessFound &&
          MayStopThere(lines_, direction, first, hit, looks + 1, blockBytes_);
      if (hit && after.topLine == hit->line && !stoppedOnTheTopLine) {
        found = true;
        Require(!escRead, "the search read Esc between two blocks and went on");
        Require(after.leftColumn == LeftColumnFor(hit->column, hit->lastColumn, before.leftColumn),
                "leftColumn is not where the match shows");
        Require(!viewer_.ShowsSearchMessage(), "a search that found the text says so on row 1");
      } else {
        Require(after.topLine == before.topLine && after.leftColumn == before.leftColumn,
                hit ? "the search found another line than the first that shows the text"
                    : "a search that found nothing moved the view");
        if (escRead) {
          // Stopped between two blocks: only where there was more to read.
          Require(!viewer_.ShowsSearchMessage(), "a search stopped by Esc says it found nothing");
          Require(MayStopThere(lines_, direction, first, hit, looks + 1, blockBytes_),
                  hit ? "Esc stopped the search after the blocks that hold the text"
                      : "Esc stopped the search after its last block");
        } else {
          Require(!hit, "the search did not find a line that shows the text");
          CheckNotFoundMessage(screen_, viewer_, text, encoding_);
        }
      }
    } else {
      Require(after.topLine == before.topLine && after.leftColumn == before.leftColumn,
              "a key that searches nothing moved the view");
    }
    Require(redraw == (found || redrawUnlessFound),
            found ? "a search that found the text asked for no redraw"
                  : "a search asked for a redraw it does not need, or none");
    if (redraw) viewer_.Redraw();
  }

  console::Screen& screen_;
  Lines& lines_;
  Viewer& viewer_;
  const int64_t blockBytes_;
  const Encoding encoding_;
  viewer::FileSearch search_;  // a search of its own through the viewer's index
  Model model_;
  int64_t checkedRedraws_ = -1;  // the redraws when the rows were last checked
  int32_t checkedTop_ = 0;       // and the view they were checked for
  int64_t checkedLeft_ = 0;
  bool checkedHighlight_ = false;
  std::string checkedText_;
  std::array<console::ScreenCell, kTextRows * console::kColumns> checkedRows_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::MemoryFile file("tmp.kvr");
  Bytes in(data, size);
  const uint8_t options = in.Byte();
  const size_t blockBytes = (options & 4) != 0
                                ? viewer::FileSearch::kBlockBytes
                                : viewer::FileSearch::kLeastBlockBytes << (options & 3);
  const Encoding encoding = (options & 8) != 0 ? Encoding::kUtf8 : Encoding::kCodePage437;
  const std::string_view bytes = in.Take(in.Word());
  if (encoding == Encoding::kUtf8) {
    static std::string utf8;  // kept from input to input, for its room
    fuzz::Utf8TextOf(bytes, utf8);
    file.Write(utf8);
  } else {
    file.Write(bytes);
  }

  console::Screen screen;
  const document::TextSpace texts;
  try {
    Lines& lines = ReadLines(file.Open(), texts, encoding, screen.Clusters());
    Viewer viewer(screen, file.Open(), "", texts, encoding, blockBytes);
    test::ScriptedKeyboard noKeys;
    viewer.IndexLines(noKeys);
    Require(viewer.State().lineCount == lines.Count(), "the viewer counts other lines");
    for (int32_t line = 1; line <= lines.Count(); ++line)
      Require(viewer.Index().At(line) == lines.starts[line],
              "the index has another start for a line than the line reader");
    viewer.StartDisplay();
    document::LineReader reader(file.Open(), texts);  // the search's own reading of the file
    Session(screen, lines, viewer, reader, blockBytes, encoding).Run(in);
    viewer.Leave();
    // The clusters' keys go with the input that made them: an input that
    // ends with more taken than freed is run again for a leak check.
    lines.exact.Clear();
    lines.folded.Clear();
  } catch (const base::RunTimeError&) {
    // Where the program would end; nothing in a viewing of a readable file fails.
    Fail("the viewer raised a run-time error");
  } catch (const base::NormalEnd&) {
    Fail("the viewer read more keys than it was handed");
  }
  return 0;
}
