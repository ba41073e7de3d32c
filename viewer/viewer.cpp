// The text viewer's two phases: the indexing pass that records where every
// line starts while the count runs on row 1, and the display loop that draws
// 23 lines from any line after one positioning of the file, pages, scrolls
// sideways and leaves on Esc.
#include "viewer/viewer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/files.h"
#include "document/line_reader.h"
#include "document/plain_lines.h"
#include "viewer/shown_line.h"
#include "widgets/document_text.h"
#include "widgets/key_help.h"
#include "widgets/key_index.h"

namespace viewer {

namespace {

constexpr size_t kTitleWidth = 80;
constexpr size_t kRunLines = 4096;  // the most lines the indexing pass takes in one run

using console::Key;
using console::ScanCode;
namespace keys = console::keys;

// A row of code 0, shown as blanks: what the prepared screen is made of.
constexpr char kCodeZeroRow[kTitleWidth] = {};
constexpr std::string_view kZeroRow(kCodeZeroRow, kTitleWidth);

// What row 1 says after a search, left of the field.
constexpr std::string_view kNotFound = "Not found: ";
constexpr std::string_view kFoundAtColumn = "Found at column ";
constexpr std::string_view kBeyondColumn = ", beyond column ";

enum class Action {
  kQuit,
  kUp,
  kDown,
  kRight,
  kLeft,
  kPageUp,
  kPageDown,
  kHome,
  kEnd,
  kDigit,
  kToLine,
  kToPercent,
  kHalfRight,
  kHalfLeft,
  kFirstColumn,
  kLongestEnd,
  kNextPage,
  kPreviousPage,
  kHelp,
  kSearchForward,
  kSearchBackward,
  kSearchAgain,
  kSearchAgainReversed,
};

struct KeyAction {
  Key key;
  Action action;
};

// The keys the viewer acts on; every other key is passed over without a redraw.
constexpr KeyAction kKeyTable[] = {
    {keys::kEsc, Action::kQuit},
    {keys::kUp, Action::kUp},
    {keys::kDown, Action::kDown},
    {keys::kRight, Action::kRight},
    {keys::kLeft, Action::kLeft},
    {keys::kPgUp, Action::kPageUp},
    {keys::kPgDn, Action::kPageDown},
    {keys::kEnter, Action::kPageDown},
    {keys::kSpace, Action::kPageDown},
    {keys::kHome, Action::kHome},
    {keys::kEnd, Action::kEnd},
    // Keys beside those, letters and signs they leave free. The capitals stay
    // without action: in the page list capital G is Home.
    {Key::Character('q'), Action::kQuit},
    {Key::Character('k'), Action::kUp},
    {Key::Character('j'), Action::kDown},
    {Key::Character('b'), Action::kPageUp},
    {Key::Character('f'), Action::kPageDown},
    {Key::Character('g'), Action::kToLine},
    {Key::Character('%'), Action::kToPercent},
    {Key::Character(')'), Action::kHalfRight},
    {Key::Character('('), Action::kHalfLeft},
    {Key::Character('^'), Action::kFirstColumn},
    {Key::Character('$'), Action::kLongestEnd},
    {Key::Character(']'), Action::kNextPage},
    {Key::Character('['), Action::kPreviousPage},
    {Key::Extended(ScanCode::kF1), Action::kHelp},
    {Key::Character('0'), Action::kDigit},
    {Key::Character('1'), Action::kDigit},
    {Key::Character('2'), Action::kDigit},
    {Key::Character('3'), Action::kDigit},
    {Key::Character('4'), Action::kDigit},
    {Key::Character('5'), Action::kDigit},
    {Key::Character('6'), Action::kDigit},
    {Key::Character('7'), Action::kDigit},
    {Key::Character('8'), Action::kDigit},
    {Key::Character('9'), Action::kDigit},
};

// What F1 shows, a row for each key or pair of keys above.
constexpr std::string_view kHelpTitle = "Keys of the viewer";
constexpr widgets::KeyHelpRow kHelpRows[] = {
    {"Up, Down, k, j", "one line back, on"},
    {"PgUp, b", "23 lines back"},
    {"PgDn, f, Enter, Space", "23 lines on"},
    {"Home, g", "the first line"},
    {"End", "the last lines, the last one on row 24"},
    {"number g", "that line at the top"},
    {"number %", "that share of the lines at the top"},
    {"Left, Right", "one column back, on"},
    {"(, )", "40 columns back, on"},
    {"^", "column 1"},
    {"$", "where the longest line shown ends"},
    {"[, ]", "the previous, the next marked page"},
    {"/, ?", "find a text forward, backward"},
    {"n, N", "find it again the same way, the other way"},
    {"Esc, q", "back to the page list"},
    {"F1", "these keys"},
};

// The search's keys, beside them: these characters; the extended keys of the
// same codes (Alt+V, F5, ...) do nothing.
constexpr KeyAction kSearchKeyTable[] = {
    {Key::Character('/'), Action::kSearchForward},
    {Key::Character('?'), Action::kSearchBackward},
    {Key::Character('n'), Action::kSearchAgain},
    {Key::Character('N'), Action::kSearchAgainReversed},
};

// The row of either table for the key, or nullptr.
const KeyAction* ActionOf(Key key) {
  static const widgets::KeyIndex<KeyAction> kIndex{kKeyTable, kSearchKeyTable};
  return kIndex.Find(key);
}

// The running line count as WriteNumber writes it (a blank, the digits, a
// blank), counted up in place: the pass writes it after every line, and
// building the text afresh each time would cost as much as reading the line.
class CountText {
 public:
  CountText() {
    text_.fill(' ');
    text_[kLastDigit] = '0';
  }
  void Increment() {
    size_t i = kLastDigit;
    while (text_[i] == '9') text_[i--] = '0';
    if (text_[i] == ' ') {
      text_[i] = '1';
      first_ = i - 1;
    } else {
      ++text_[i];
    }
  }
  // The text of any count at once, for a run of lines.
  void Set(int32_t count) {
    text_.fill(' ');
    size_t i = kLastDigit;
    do {
      text_[i--] = static_cast<char>('0' + count % 10);
      count /= 10;
    } while (count > 0);
    first_ = i;
  }
  std::string_view View() const { return {text_.data() + first_, text_.size() - first_}; }

 private:
  static constexpr size_t kLastDigit = 14;  // room for any 32-bit count
  // The widest count ends well before column 80.
  static_assert(Viewer::kFieldColumn + std::string_view(" 2147483647 ").size() - 1 <=
                console::kColumns);
  std::array<char, kLastDigit + 2> text_;
  size_t first_ = kLastDigit - 1;
};

// Gives row 1's columns [from, to) back as the viewer prepared them. A
// redirected output has no row to give back.
void RestorePreparedCells(console::Screen& screen, int from, int to) {
  if (from >= to || screen.Redirected()) return;
  screen.MoveCursor(Viewer::kFieldRow, from);
  screen.SetColors(Viewer::kPreparedColors);
  screen.WriteText(kZeroRow.substr(0, size_t(to - from)));
}

}  // namespace

Viewer::Viewer(console::Screen& screen, base::File viewed, std::string_view documentTitle,
               const document::TextSpace& texts, document::Encoding encoding,
               size_t searchBlockBytes)
    : screen_(screen),
      encoding_(encoding),
      reader_(std::move(viewed), texts),
      search_(reader_, index_, searchBlockBytes) {
  screen_.SetColors(kPreparedColors);
  for (int row = 1; row <= console::kRows; ++row) {
    screen_.MoveCursor(row, 1);
    screen_.WriteLine(kZeroRow);
  }
  // The title is cut to the row and shown as glyphs: it comes from the document.
  screen_.SetColors(kTitleColors);
  screen_.MoveCursor(kTitleRow, 1);
  widgets::WriteDocumentText(screen_, document::FirstColumns(documentTitle, kTitleWidth, encoding_),
                             encoding_, 0, kTitleWidth);
  screen_.SetColors(kPreparedColors);
  screen_.MoveCursor(kLastTextRow, 1);
  screen_.WriteLine(kZeroRow);
}

void Viewer::IndexLines(console::Keyboard& keyboard) {
  if (startsKnown_) {
    CountKnownLines(keyboard);
    return;
  }
  // Each entry is where the line reading began the line: the bytes it took
  // (line end and dropped codes 0 included) lead to the next one, so the
  // positions are exact whatever the line ends.
  int64_t nextStart = 1;
  CountText count;
  std::array<uint32_t, kRunLines> ends;
  while (!reader_.AtEndOfData() && state_.lineCount < LineIndex::kMaxLines) {
    // While the looks at the keyboard are sure to find nothing, plain lines
    // are taken in runs: their starts entered, the count written for the
    // last of them (each count replaces the one before), the looks counted.
    if (const int64_t quiet = keyboard.QuietLooks(); quiet > 0) {
      const int64_t room = std::min<int64_t>(
          {quiet, int64_t(ends.size()), int64_t(LineIndex::kMaxLines - state_.lineCount)});
      const size_t taken =
          document::TakePlainLines(reader_, {.lines = static_cast<size_t>(room)}, ends.data());
      if (taken > 0) {
        index_.AddRun(nextStart, ends.data(), taken);
        nextStart += ends[taken - 1];
        state_.lineCount += static_cast<int32_t>(taken);
        count.Set(state_.lineCount);
        WriteCount(count.View());
        keyboard.SkipLooks(static_cast<int64_t>(taken));
        continue;
      }
    }
    const int64_t consumed = reader_.SkipTextLine();
    index_.Add(nextStart);
    nextStart += consumed;
    ++state_.lineCount;
    count.Increment();
    WriteCount(count.View());  // as WriteNumber of lineCount with a line end
    if (keyboard.ReadKey() == keys::kEsc) break;
  }
}

// The indexing pass over lines whose starts are known: the same count on
// row 1 and looks at the keyboard, line by line, without reading the file.
// Esc keeps the lines counted so far.
void Viewer::CountKnownLines(console::Keyboard& keyboard) {
  const int32_t lines = index_.Count();
  CountText count;
  while (state_.lineCount < lines) {
    if (const int64_t quiet = keyboard.QuietLooks(); quiet > 0) {
      const int32_t taken =
          static_cast<int32_t>(std::min<int64_t>(quiet, lines - state_.lineCount));
      state_.lineCount += taken;
      count.Set(state_.lineCount);
      WriteCount(count.View());
      keyboard.SkipLooks(taken);
      continue;
    }
    ++state_.lineCount;
    count.Increment();
    WriteCount(count.View());
    if (keyboard.ReadKey() == keys::kEsc) break;
  }
  index_.KeepFirst(state_.lineCount);
}

void Viewer::WriteCount(std::string_view count) {
  screen_.MoveCursor(kFieldRow, kFieldColumn);
  screen_.SetColors(kCountColors);
  screen_.WriteLine(count);
}

void Viewer::StartDisplay() {
  screen_.MoveCursor(1, 1);
  state_.topLine = 1;
  state_.leftColumn = 1;
  quitRequested_ = false;
  screen_.SetColors(kTextColors);
  Redraw();
}

void Viewer::Redraw() {
  // A file without lines shows the empty view from its start.
  reader_.File().Seek(state_.lineCount > 0 ? index_.At(state_.topLine) : 1);
  fieldWritten_ = false;
  for (int row = kFirstTextRow; row <= kLastTextRow; ++row) DrawRow(row);
  ++state_.redraws;
  if (unreachedMatch_) {
    ShowSearchMessage(std::string(kFoundAtColumn) + std::to_string(*unreachedMatch_) +
                      std::string(kBeyondColumn) + std::to_string(kLastReachableColumn));
    unreachedMatch_.reset();
  }
}

void Viewer::DrawRow(int row) {
  if (!reader_.AtEndOfData()) {
    reader_.ReadTextLine(line_);
  } else {
    line_.clear();
  }
  screen_.SetColors(kTextColors);
  screen_.MoveCursor(row, 1, /*visible=*/0);
  const bool utf8 = encoding_ == document::Encoding::kUtf8;
  if (utf8) {
    ShownCells(line_, state_.leftColumn, cellSpan_.data(), kWindowWidth, screen_.Clusters());
  } else {
    ShownSpan(line_, state_.leftColumn, span_.data(), kWindowWidth);
  }
  if (highlighting_) {
    WriteHighlighted(utf8);
  } else if (utf8) {
    screen_.WriteCharacters(cellSpan_);
  } else {
    screen_.WriteGlyphs(std::string_view(span_.data(), kWindowWidth));
  }
  WritePositionField();
}

namespace {

// The window's cells that some place of the text covers (1) or not (0),
// from the line's units around the window.
std::array<char, Viewer::kWindowWidth> Covered(const document::SearchText& text,
                                               const SearchedLine& units, int64_t left) {
  std::array<char, Viewer::kWindowWidth> covered{};
  const size_t m = text.Units();
  const int64_t right = left + Viewer::kWindowWidth - 1;
  for (size_t at = text.Find(units.keys); at != std::u32string_view::npos;
       at = text.Find(units.keys, at + 1)) {
    const int64_t from = std::max(units.FirstColumn(at), left);
    const int64_t to = std::min(units.LastColumn(at, m), right);
    for (int64_t c = from; c <= to; ++c) covered[size_t(c - left)] = 1;
  }
  return covered;
}

// Writes the window run by run, each in the highlight's colours or the text's.
template <class Write>
void WriteRuns(console::Screen& screen, const std::array<char, Viewer::kWindowWidth>& covered,
               Write write) {
  for (size_t i = 0; i < Viewer::kWindowWidth;) {
    // The run of cells alike ends at the first that is not.
    const void* other = std::memchr(covered.data() + i, covered[i] ^ 1, Viewer::kWindowWidth - i);
    const size_t j =
        other ? size_t(static_cast<const char*>(other) - covered.data()) : Viewer::kWindowWidth;
    screen.SetColors(covered[i] ? Viewer::kHighlightColors : Viewer::kTextColors);
    write(i, j - i);
    i = j;
  }
  screen.SetColors(Viewer::kTextColors);
}

}  // namespace

void Viewer::WriteHighlighted(bool utf8) {
  // A match that shows in the window begins or ends within twice its units'
  // count of columns of it: no unit is wider than two.
  const int64_t reach = 2 * int64_t(lastSearch_->Units());
  const int64_t left = state_.leftColumn;
  // Room for every unit of those columns at once, each at least one column wide.
  searched_.keys.reserve(size_t(kWindowWidth + 2 * reach));
  searched_.columns.reserve(size_t(kWindowWidth + 2 * reach + 1));
  SearchUnits(line_, *lastSearch_, left - reach, left + kWindowWidth - 1 + reach, searched_);
  const auto covered = Covered(*lastSearch_, searched_, left);
  if (utf8) {
    // A wide character's two cells are covered alike, so no run splits one.
    WriteRuns(screen_, covered, [this](size_t at, size_t n) {
      screen_.WriteCharacters(std::span(cellSpan_.data() + at, n));
    });
  } else {
    WriteRuns(screen_, covered, [this](size_t at, size_t n) {
      screen_.WriteGlyphs(std::string_view(span_.data() + at, n));
    });
  }
}

void Viewer::WritePositionField() {
  // Written after every row, the field puts the same cells on row 1 each
  // time within a redraw: after the first, only the cursor and the colours
  // it leaves matter. Redirected output gets every one of them.
  if (fieldWritten_ && !screen_.Redirected()) {
    screen_.MoveCursor(afterField_.row, afterField_.column);
    screen_.SetColors(kTextColors);
    return;
  }
  // The field ends by column 80: one wider than the columns from 60 on starts
  // further left. Row 1 holds the field alone: what a wider field left before
  // its start, or a longer one after its end, is given back to row 1 as it was
  // prepared. The text rows are never written.
  const int width = console::NumberWidth(state_.lineCount) + console::NumberWidth(state_.topLine) +
                    console::NumberWidth(state_.leftColumn) + 2;
  const int column = std::min(kFieldColumn, console::kColumns + 1 - width);
  RestorePreparedCells(screen_, fieldColumn_, column);
  RestorePreparedCells(screen_, column + width, console::kColumns + 1);
  fieldColumn_ = column;
  screen_.MoveCursor(kFieldRow, column);
  screen_.SetColors(kCountColors);
  screen_.WriteNumber(state_.lineCount, /*lineEnd=*/false);
  screen_.SetColors(kColonColor);
  screen_.WriteText(":");
  screen_.SetColors(kTopLineColor);
  screen_.WriteNumber(state_.topLine, /*lineEnd=*/false);
  screen_.SetColors(kColonColor);
  screen_.WriteText(":");
  screen_.SetColors(kLeftColumnColor);
  screen_.WriteNumber(state_.leftColumn, /*lineEnd=*/true);
  screen_.SetColors(kTextColors);
  fieldWritten_ = true;
  afterField_ = {screen_.State().row, screen_.State().column};
}

namespace {

// The top line of the last full view: the last line on row 24, or line 1
// when the file fits in one view.
int32_t LastFullView(const ViewerState& state) {
  return static_cast<int32_t>(
      std::max<int64_t>(1, int64_t(state.lineCount) - (Viewer::kPageStep - 1)));
}

// A page down: 23 lines on, or past the last line the last full view (the
// last line on row 24) when that is further down; it never moves back.
bool PageDown(ViewerState& state) {
  int32_t& top = state.topLine;
  if (int64_t(top) + Viewer::kPageStep <= state.lineCount) {
    top += Viewer::kPageStep;
    return true;
  }
  const int32_t before = top;
  top = std::max(top, LastFullView(state));
  return top != before;
}

// The last full view. A longer file always redraws; a shorter one only when
// the top line moves.
bool GoToEnd(ViewerState& state) {
  const int32_t before = state.topLine;
  state.topLine = LastFullView(state);
  return state.topLine != before || state.lineCount > Viewer::kPageStep;
}

// The left column, moved by `by` and held to 1 to kMaxLeftColumn.
bool MoveLeftColumn(ViewerState& state, int64_t by) {
  const int32_t before = state.leftColumn;
  state.leftColumn =
      static_cast<int32_t>(std::clamp<int64_t>(int64_t(before) + by, 1, Viewer::kMaxLeftColumn));
  return state.leftColumn != before;
}

// Moves the view as one of its keys asks; returns whether that asks for a redraw.
bool MoveView(Action action, ViewerState& state) {
  int32_t& top = state.topLine;
  int32_t& left = state.leftColumn;
  switch (action) {
    case Action::kUp:
      if (top <= 1) return false;
      --top;
      return true;
    case Action::kDown:
      if (top >= state.lineCount) return false;
      ++top;
      return true;
    case Action::kRight:
      if (left >= Viewer::kMaxLeftColumn) return false;
      ++left;
      return true;
    case Action::kLeft:
      if (left <= 1) return false;
      --left;
      return true;
    case Action::kPageUp:
      top = static_cast<int32_t>(std::max<int64_t>(1, int64_t(top) - Viewer::kPageStep));
      return true;
    case Action::kPageDown:
      return PageDown(state);
    case Action::kHome:
      top = 1;
      return true;
    case Action::kEnd:
      return GoToEnd(state);
    case Action::kHalfRight:
      return MoveLeftColumn(state, Viewer::kHalfWindow);
    case Action::kHalfLeft:
      return MoveLeftColumn(state, -Viewer::kHalfWindow);
    case Action::kFirstColumn:
      return MoveLeftColumn(state, 1 - int64_t(left));
    default:
      return false;
  }
}

}  // namespace

bool Viewer::HandleKey(Key key, console::Keyboard& keyboard) {
  // A search's message stands until the next key, whatever that key does.
  if (messageShown_) {
    promptRow_.Restore();
    screen_.SetColors(kTextColors);
    messageShown_ = false;
  }
  unreachedMatch_.reset();
  const KeyAction* entry = ActionOf(key);
  if (entry != nullptr && entry->action == Action::kDigit) {
    TypeDigit(static_cast<char>(key.Code()));
    return false;
  }
  const std::optional<int64_t> number = ForgetNumber();
  if (entry == nullptr) return false;
  switch (entry->action) {
    case Action::kQuit:
      // Esc (or q) after a number only forgets it.
      quitRequested_ = !number;
      return false;
    case Action::kToLine:
      return number ? GoToLine(*number) : MoveView(Action::kHome, state_);
    case Action::kToPercent:
      return number && GoToPercent(*number);
    case Action::kNextPage:
      return GoToPage(1);
    case Action::kPreviousPage:
      return GoToPage(-1);
    case Action::kLongestEnd:
      return ToLongestEnd();
    case Action::kHelp:
      ShowHelp(keyboard);
      return false;
    case Action::kSearchForward:
      return Search(SearchDirection::kForward, '/', keyboard);
    case Action::kSearchBackward:
      return Search(SearchDirection::kBackward, '?', keyboard);
    case Action::kSearchAgain:
      return SearchAgain(/*reversed=*/false, keyboard);
    case Action::kSearchAgainReversed:
      return SearchAgain(/*reversed=*/true, keyboard);
    default:
      return MoveView(entry->action, state_);
  }
}

widgets::PromptLayout Viewer::PromptNow() const {
  widgets::PromptLayout layout = kPromptLayout;
  layout.lastColumn = static_cast<int16_t>(std::min<int>(layout.lastColumn, fieldColumn_ - 1));
  return layout;
}

bool Viewer::Search(SearchDirection direction, char lead, console::Keyboard& keyboard) {
  const widgets::PromptLayout prompt = PromptNow();
  promptRow_ = widgets::SavedCells(screen_, kFieldRow, prompt.firstColumn, prompt.lastColumn);
  const std::optional<base::Text> text =
      widgets::EditLine(screen_, prompt, lead, keyboard, encoding_);
  promptRow_.Restore();
  screen_.SetColors(kTextColors);
  if (!text) {
    // Esc: the highlight goes.
    const bool wasHighlighting = highlighting_;
    highlighting_ = false;
    return wasHighlighting;
  }
  if (text->empty()) return false;
  const bool highlightChanged = !highlighting_ || lastSearch_->Bytes() != *text;
  lastSearch_.emplace(*text, encoding_);
  lastDirection_ = direction;
  return RunSearch(direction, /*fromTopLine=*/direction == SearchDirection::kForward,
                   highlightChanged, keyboard);
}

bool Viewer::SearchAgain(bool reversed, console::Keyboard& keyboard) {
  if (!lastSearch_) return false;
  const widgets::PromptLayout prompt = PromptNow();
  promptRow_ = widgets::SavedCells(screen_, kFieldRow, prompt.firstColumn, prompt.lastColumn);
  SearchDirection direction = lastDirection_;
  if (reversed)
    direction = direction == SearchDirection::kForward ? SearchDirection::kBackward
                                                       : SearchDirection::kForward;
  return RunSearch(direction, /*fromTopLine=*/false, /*highlightChanged=*/!highlighting_, keyboard);
}

bool Viewer::RunSearch(SearchDirection direction, bool fromTopLine, bool highlightChanged,
                       console::Keyboard& keyboard) {
  highlighting_ = true;
  // A new text is looked for from the first line shown on; found again, from
  // the line after it (where the last match stands); backward, from the line
  // before it.
  int32_t first = state_.topLine;
  if (!fromTopLine) first += direction == SearchDirection::kForward ? 1 : -1;
  const widgets::PromptLayout prompt = PromptNow();
  lastResult_ =
      search_.Find(*lastSearch_, direction, first, keyboard, {screen_, prompt, kProgressAfter});
  const SearchResult& result = lastResult_;
  promptRow_.Restore();  // the progress, if it showed
  switch (result.outcome) {
    case SearchResult::Outcome::kFound:
      state_.topLine = result.line;
      if (!BringIntoView(result.column, result.lastColumn)) unreachedMatch_ = result.column;
      break;
    case SearchResult::Outcome::kNotFound:
      ShowSearchMessage(std::string(kNotFound) + lastSearch_->Bytes());
      break;
    case SearchResult::Outcome::kStopped:
      break;
  }
  screen_.SetColors(kTextColors);
  return result.outcome == SearchResult::Outcome::kFound || highlightChanged;
}

bool Viewer::BringIntoView(int64_t column, int64_t end) {
  int32_t& left = state_.leftColumn;
  if (column >= left && end < int64_t(left) + kWindowWidth) return true;
  if (end <= kWindowWidth) {
    left = 1;
  } else {
    left = int32_t(std::clamp<int64_t>(column - kSearchContext, 1, kMaxLeftColumn));
  }
  return column <= kLastReachableColumn;
}

void Viewer::ShowSearchMessage(std::string_view message) {
  // The columns left of the field as it stands now, saved to be put back at the next key.
  const widgets::PromptLayout prompt = PromptNow();
  promptRow_ = widgets::SavedCells(screen_, kFieldRow, prompt.firstColumn, prompt.lastColumn);
  widgets::ShowPromptMessage(screen_, prompt, message, encoding_);
  screen_.SetColors(kTextColors);
  messageShown_ = true;
}

void Viewer::TypeDigit(char digit) {
  if (numberTyped_.size() >= kMostNumberDigits) return;
  const widgets::PromptLayout prompt = PromptNow();
  if (numberTyped_.empty())
    promptRow_ = widgets::SavedCells(screen_, kFieldRow, prompt.firstColumn, prompt.lastColumn);
  numberTyped_ += digit;
  widgets::ShowPromptMessage(screen_, prompt, numberTyped_);
  screen_.SetColors(kTextColors);
}

std::optional<int64_t> Viewer::ForgetNumber() {
  if (numberTyped_.empty()) return std::nullopt;
  promptRow_.Restore();
  screen_.SetColors(kTextColors);
  int64_t number = 0;
  for (char digit : numberTyped_) number = number * 10 + (digit - '0');
  numberTyped_.clear();
  return number;
}

bool Viewer::GoToLine(int64_t line) {
  const int32_t before = state_.topLine;
  state_.topLine = static_cast<int32_t>(std::clamp<int64_t>(line, 1, LastFullView(state_)));
  return state_.topLine != before;
}

bool Viewer::GoToPercent(int64_t percent) {
  return GoToLine(std::min<int64_t>(percent, 100) * state_.lineCount / 100);
}

bool Viewer::GoToPage(int steps) {
  // Starts past the lines indexed (a pass stopped by Esc) lead nowhere.
  const auto end = std::upper_bound(pageStarts_.begin(), pageStarts_.end(), state_.lineCount);
  // The page the top line is in is the one before the first that starts after it.
  const auto after = std::upper_bound(pageStarts_.begin(), end, state_.topLine);
  if (steps > 0 ? after == end : after - pageStarts_.begin() < 2) return false;
  state_.topLine = static_cast<int32_t>(steps > 0 ? *after : *(after - 2));
  return true;
}

bool Viewer::ToLongestEnd() {
  // The lines of the view, read as the redraw reads them.
  reader_.File().Seek(state_.lineCount > 0 ? index_.At(state_.topLine) : 1);
  int64_t longest = 0;
  for (int row = kFirstTextRow; row <= kLastTextRow && !reader_.AtEndOfData(); ++row) {
    reader_.ReadTextLine(line_);
    longest = std::max(longest, ShownColumns(line_, encoding_));
  }
  return MoveLeftColumn(state_,
                        std::max<int64_t>(1, longest - (kWindowWidth - 1)) - state_.leftColumn);
}

void Viewer::ShowHelp(console::Keyboard& keyboard) {
  widgets::ShowKeyHelp(screen_, {kFirstTextRow, kLastTextRow, kTextColors}, kHelpTitle, kHelpRows,
                       keyboard);
}

void Viewer::Leave() {
  reader_.File().Close();
  index_.Clear();
}

ViewerState TextViewer(console::Screen& screen, base::File viewed, std::string_view documentTitle,
                       console::Keyboard& keyboard, const document::TextSpace& texts,
                       document::Encoding encoding, std::span<const int64_t> pageStarts,
                       LineIndex written) {
  Viewer viewer(screen, std::move(viewed), documentTitle, texts, encoding);
  viewer.SetPageStarts(pageStarts);
  viewer.TakeLineStarts(std::move(written));
  viewer.IndexLines(keyboard);
  viewer.StartDisplay();
  for (;;) {
    const bool redraw = viewer.HandleKey(keyboard.AwaitKey(), keyboard);
    if (viewer.QuitRequested()) break;
    if (redraw) viewer.Redraw();
  }
  viewer.Leave();
  return viewer.State();
}

}  // namespace viewer
