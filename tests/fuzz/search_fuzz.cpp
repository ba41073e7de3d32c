// Fuzz target: the viewer's search (/ ? n N) on any file, code page 437 or
// UTF-8, against a plain search over the same lines: each line as the line
// reader reads it, laid out in cells as the viewer shows it (a character a
// cell, tabs widened; fuzz/utf8_text.h), the typed codes found with
// std::u32string_view::find (a typed code matches the cell that shows it, a
// stray byte of a UTF-8 line matches nothing), on copies with A to Z made a
// to z when the text has no capitals. The search itself finds the first line
// that shows the text and the column (in characters) where it first shows,
// from the top line for a new text forward and from the line after (before)
// it otherwise.
// After every search: the line found is topLine and nothing else moved but
// leftColumn, which moves only when the match lies outside the columns shown
// (to 1 when it shows from there, else to the match less the search context);
// a search that finds nothing says so on row 1 and leaves the view; Esc
// between two blocks of a long search leaves the view too, and only where the
// search had more blocks to read; rows 2-24 show the lines from topLine at
// leftColumn, every place of the text on them highlighted, nothing else.
//
// Input: an options byte (bits 0-1: the search reads 256 << b bytes a block;
// bit 2: it reads its usual block instead, one for any file here; bit 3: the
// file is a UTF-8 one, its bytes made by fuzz::Utf8TextOf from the input's),
// the file (its length in two bytes, then its bytes), then actions, each an
// action byte and what the action needs. Bits 0-2: the key (/, ?, n, N, PgDn,
// End, Home, Right 1 + (the next byte mod 32) times, with one redraw after
// them); bits 3-5: how many looks at the keyboard between blocks find no key
// before one finds Esc (7: none finds Esc); bit 6, for / and ?: Esc in the
// prompt instead of Enter. / and ? are followed by their text, a length byte
// (mod 56) and that many bytes, of which the printable ones are typed. At
// most 6 actions.
#include <algorithm>
#include <array>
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
// action redraws, so the time per input is the number of actions: 6 reach the
// same edges in a minute as 8 (890, with both kinds of file), with an eighth
// more executions.
constexpr int kMostActions = 6;
const uint8_t kTextAttribute = console::AttributeOf(Viewer::kTextColors);
const uint8_t kHighlightAttribute = console::AttributeOf(Viewer::kHighlightColors);
static_assert(sizeof(console::ScreenCell) == 4, "cells are compared as bytes");

template <class C>
bool IsCapital(C c) {
  return c >= 'A' && c <= 'Z';
}

std::u32string Folded(std::u32string_view text) {
  std::u32string folded(text);
  for (char32_t& c : folded)
    if (IsCapital(c)) c += 'a' - 'A';
  return folded;
}

// The file's lines, read and laid out independently of the viewer's index,
// all in one text of cells (so that a file of many lines costs few allocations).
struct Lines {
  std::u32string shown;            // the lines as they show, one after the other
  std::u32string match;            // the same as a text is matched against them
  std::u32string folded;           // that with A to Z made a to z
  std::vector<size_t> ends{0};     // line n is shown[ends[n - 1], ends[n])
  std::vector<int64_t> starts{0};  // where each line starts in the file; [0] unused
  int64_t dataEnd = 1;             // just past the last line
  int32_t Count() const { return int32_t(ends.size()) - 1; }
  std::u32string_view Shown(int32_t line) const { return Part(shown, line); }
  std::u32string_view Match(int32_t line) const { return Part(match, line); }
  std::u32string_view Folded(int32_t line) const { return Part(folded, line); }
  // Where the line after `line` starts.
  int64_t EndOf(int32_t line) const { return line < Count() ? starts[line + 1] : dataEnd; }

 private:
  std::u32string_view Part(const std::u32string& all, int32_t line) const {
    return std::u32string_view(all).substr(ends[line - 1], ends[line] - ends[line - 1]);
  }
};

// Into one Lines kept from input to input, for its room.
const Lines& ReadLines(base::File file, const document::TextSpace& texts, Encoding encoding) {
  static Lines lines;
  lines.shown.clear();
  lines.match.clear();
  lines.ends.resize(1);
  lines.starts.resize(1);
  document::LineReader reader(std::move(file), texts);
  static Text line;
  while (!reader.AtEndOfData()) {
    lines.starts.push_back(reader.File().Position());
    reader.ReadTextLine(line);
    fuzz::LayOut(line, encoding, lines.shown, &lines.match);
    lines.ends.push_back(lines.shown.size());
  }
  lines.folded = lines.match;
  for (char32_t& c : lines.folded)
    if (IsCapital(c)) c += 'a' - 'A';
  lines.dataEnd = reader.File().Position();
  return lines;
}

// A text as the search takes it: matched without regard to case when it has
// no capitals.
struct Needle {
  explicit Needle(std::string_view text)
      : text(text),
        ignoresCase(std::none_of(text.begin(), text.end(), IsCapital<char>)),
        key(CellsOfCodes(text)) {
    if (ignoresCase) key = Folded(key);
  }
  std::u32string_view In(const Lines& lines, int32_t line) const {
    return ignoresCase ? lines.Folded(line) : lines.Match(line);
  }
  // Typed codes stand as the cells that show them, in either kind of file.
  static std::u32string CellsOfCodes(std::string_view codes) {
    std::u32string cells;
    for (char c : codes) cells += static_cast<uint8_t>(c);
    return cells;
  }
  std::string text;
  bool ignoresCase;
  std::u32string key;
};

struct Hit {
  int32_t line;
  int64_t column;  // 1 = the line's first shown character
};

// The plain search: line after line from `first`, the first that shows the text.
std::optional<Hit> Find(const Lines& lines, const Needle& needle, SearchDirection direction,
                        int32_t first) {
  const int step = direction == SearchDirection::kForward ? 1 : -1;
  for (int32_t line = first; line >= 1 && line <= lines.Count(); line += step) {
    const size_t at = needle.In(lines, line).find(needle.key);
    if (at != std::u32string_view::npos) return Hit{line, int64_t(at) + 1};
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

// Rows 2-24: the lines from topLine at leftColumn, blanks after their ends,
// every cell that a place of the highlighted text covers in black on cyan.
void CheckRows(const console::Screen& screen, const Viewer& viewer, const Lines& lines,
               const Model& model) {
  const int32_t top = viewer.State().topLine;
  const int64_t left = viewer.State().leftColumn;
  for (int row = Viewer::kFirstTextRow; row <= Viewer::kLastTextRow; ++row) {
    const int32_t line = top + row - Viewer::kFirstTextRow;
    const bool isLine = line <= lines.Count();
    // The row as it must be: the characters, then the places of the text.
    std::array<console::ScreenCell, kWindow> want;
    want.fill({' ', kTextAttribute});
    if (isLine) {
      const std::u32string_view shown = lines.Shown(line);
      for (size_t at = size_t(left - 1), c = 0; at < shown.size() && c < kWindow; ++at, ++c)
        want[c].character = shown[at];
    }
    if (model.highlighting && isLine) {
      const Needle& needle = *model.last;
      const std::u32string_view in = needle.In(lines, line);
      const int64_t m = int64_t(needle.key.size());
      // Places that begin from m - 1 columns left of the window on.
      for (size_t at = in.find(needle.key, size_t(std::max<int64_t>(0, left - m)));
           at != std::u32string_view::npos && int64_t(at) + 1 < left + int64_t(kWindow);
           at = in.find(needle.key, at + 1)) {
        for (int64_t column = int64_t(at) + 1; column <= int64_t(at) + m; ++column)
          if (column >= left && column < left + int64_t(kWindow))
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
void CheckNotFoundMessage(const console::Screen& screen, const Viewer& viewer,
                          const Needle& needle) {
  Require(viewer.ShowsSearchMessage(), "a search that found nothing did not say so");
  const std::string message = "Not found: " + needle.text;
  const size_t shown = std::min<size_t>(message.size(), kLongestText);
  for (size_t i = 0; i < shown; ++i)
    Require(screen.At(Viewer::kFieldRow, int(i) + 1).character == static_cast<uint8_t>(message[i]),
            "row 1 does not say which text was not found");
}

// Where the search's rule puts leftColumn for a match at `column`.
int32_t LeftColumnFor(int64_t column, size_t size, int32_t left) {
  const int64_t end = column + int64_t(size) - 1;
  if (column >= left && end < int64_t(left) + int64_t(kWindow)) return left;
  if (end <= int64_t(kWindow)) return 1;
  return int32_t(std::clamp<int64_t>(column - Viewer::kSearchContext, 1, Viewer::kMaxLeftColumn));
}

class Session {
 public:
  Session(console::Screen& screen, const Lines& lines, Viewer& viewer, document::LineReader& reader,
          size_t blockBytes, Encoding encoding)
      : screen_(screen),
        lines_(lines),
        viewer_(viewer),
        blockBytes_(int64_t(blockBytes)),
        encoding_(encoding),
        search_(reader, viewer.Index(), blockBytes, encoding) {}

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
          Search(direction, TextOf(in), (action & 0x40) != 0, looks);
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
  static std::string TextOf(Bytes& in) {
    std::string text;
    for (char c : in.Take(in.Byte() % (kLongestText + 1)))
      if (static_cast<uint8_t>(c) >= 32 && static_cast<uint8_t>(c) != 127) text += c;
    return text;
  }

  // The looks between blocks: `looks` that find no key, then one that finds Esc.
  static void AddLooks(int looks, Keys& keys) {
    if (looks == 7) return;
    keys.insert(keys.end(), size_t(looks), Key());
    keys.push_back(console::keys::kEsc);
  }

  // Rows 2-24 after a redraw; without one they must be as they were.
  void CheckView() {
    const console::ScreenCell* rows = &screen_.At(Viewer::kFirstTextRow, 1);
    if (viewer_.State().redraws != checkedRedraws_) {
      CheckRows(screen_, viewer_, lines_, model_);
      checkedRedraws_ = viewer_.State().redraws;
      std::memcpy(checkedRows_.data(), rows, sizeof checkedRows_);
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

  void Search(SearchDirection direction, const std::string& text, bool escInPrompt, int looks) {
    Keys keys;
    keys.reserve(text.size() + 9);
    for (char c : text) keys.push_back(Key::Character(static_cast<uint8_t>(c)));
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
    model_.last.emplace(text);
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
  // the text first shows on it.
  void CheckFileSearch(const Needle& needle, SearchDirection direction, int32_t first,
                       const std::optional<Hit>& hit) {
    test::ScriptedKeyboard quiet;
    const viewer::SearchResult result =
        search_.Find(document::SearchText(needle.text, encoding_), direction, first, quiet,
                     {screen_, Viewer::kPromptLayout, std::chrono::hours(1)});
    if (!hit) {
      Require(result.outcome == viewer::SearchResult::Outcome::kNotFound,
              "the search found a line that does not show the text");
      return;
    }
    Require(result.outcome == viewer::SearchResult::Outcome::kFound && result.line == hit->line,
            "the search did not find the first line that shows the text");
    Require(result.column == hit->column, "the search found the text at another column");
  }

  // Hands the viewer the key with the keys after it, and checks what it did:
  // when it searches (`needle` not null), against the plain search from the
  // top line (`fromTopLine`) or the line after or before it.
  void Expect(Key key, Keys keys, bool redrawUnlessFound, const Needle* needle,
              SearchDirection direction, bool fromTopLine, int looks) {
    const viewer::ViewerState before = viewer_.State();
    test::ScriptedKeyboard keyboard(std::move(keys));
    const bool redraw = viewer_.HandleKey(key, keyboard);
    const viewer::ViewerState after = viewer_.State();
    Require(after.lineCount == before.lineCount, "a search changed the line count");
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
        Require(after.leftColumn == LeftColumnFor(hit->column, text.text.size(), before.leftColumn),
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
          CheckNotFoundMessage(screen_, viewer_, text);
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
  const Lines& lines_;
  Viewer& viewer_;
  const int64_t blockBytes_;
  const Encoding encoding_;
  viewer::FileSearch search_;  // a search of its own through the viewer's index
  Model model_;
  int64_t checkedRedraws_ = -1;  // the redraws when the rows were last checked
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
    const Lines& lines = ReadLines(file.Open(), texts, encoding);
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
  } catch (const base::RunTimeError&) {
    // Where the program would end; nothing in a viewing of a readable file fails.
    Fail("the viewer raised a run-time error");
  } catch (const base::NormalEnd&) {
    Fail("the viewer read more keys than it was handed");
  }
  return 0;
}
