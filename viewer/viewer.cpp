// The text viewer's two phases: the indexing pass that records where every
// line starts while the count runs on row 1, and the display loop that draws
// 23 lines from any line after one positioning of the file, pages, scrolls
// sideways and leaves on Esc.
#include "viewer/viewer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "console/files.h"
#include "document/line_reader.h"
#include "document/plain_lines.h"

namespace viewer {

namespace {

constexpr int kFile = 1;
constexpr int kHomeBlankColumn = 70;
constexpr size_t kTitleWidth = 80;
constexpr int kTabWidth = 8;
constexpr size_t kRunLines = 4096;  // the most lines the indexing pass takes in one run

using console::Key;
namespace keys = console::keys;

// A row of code 0, shown as blanks: what the prepared screen is made of.
constexpr char kCodeZeroRow[kTitleWidth] = {};
constexpr std::string_view kZeroRow(kCodeZeroRow, kTitleWidth);
constexpr std::string_view kHomeBlanks = "          ";

enum class Action { kQuit, kUp, kDown, kRight, kLeft, kPageUp, kPageDown, kHome, kEnd };

struct KeyAction {
  Key key;
  Action action;
};

// The keys the viewer acts on; every other key is passed over without a redraw.
constexpr KeyAction kKeyTable[] = {
    {keys::kEsc, Action::kQuit},       {keys::kUp, Action::kUp},
    {keys::kDown, Action::kDown},      {keys::kRight, Action::kRight},
    {keys::kLeft, Action::kLeft},      {keys::kPgUp, Action::kPageUp},
    {keys::kPgDn, Action::kPageDown},  {keys::kEnter, Action::kPageDown},
    {keys::kSpace, Action::kPageDown}, {keys::kHome, Action::kHome},
    {keys::kEnd, Action::kEnd},
};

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

// The window of a line: its characters from position leftColumn on, 80 of
// them, blanks after its end. Tabs are first widened to blanks up to the
// next of positions 9, 17, 25, ... of the whole line, so that the window
// moves over the text as the screen would lay it out.
void MakeWindow(std::string_view line, int64_t leftColumn, char* window, size_t width) {
  std::memset(window, ' ', width);
  const int64_t first = leftColumn;
  const int64_t last = leftColumn + int64_t(width) - 1;
  const char* p = line.data();
  const size_t n = line.size();
  size_t i = 0;
  int64_t position = 1;  // the widened position of p[i]
  while (i < n && position <= last) {
    const void* tab = std::memchr(p + i, '\t', n - i);
    const size_t spanEnd = tab ? size_t(static_cast<const char*>(tab) - p) : n;
    // p[i, spanEnd) takes the positions from `position` on.
    const int64_t spanLast = position + int64_t(spanEnd - i) - 1;
    const int64_t from = std::max(position, first);
    const int64_t to = std::min(spanLast, last);
    if (from <= to)
      std::memcpy(window + (from - first), p + i + (from - position), size_t(to - from + 1));
    position = spanLast + 1;
    i = spanEnd;
    if (tab) {
      position = (position - 1) / kTabWidth * kTabWidth + kTabWidth + 1;
      ++i;
    }
  }
}

}  // namespace

int KeyNumber(Key key) {
  if (key.IsExtended()) return -static_cast<int>(key.Code());
  return key.Code();
}

Viewer::Viewer(const console::Text& viewedFile, std::string_view documentTitle) {
  console::OpenForReading(kFile, viewedFile);
  console::SetColors(kPreparedColors);
  for (int row = 1; row <= console::kRows; ++row) {
    console::MoveCursor(row, 1);
    console::WriteLine(kZeroRow);
  }
  // The title is cut to the row and shown as glyphs: it comes from the document.
  console::Text title(documentTitle.substr(0, kTitleWidth));
  title.resize(kTitleWidth, ' ');
  console::SetColors(kTitleColors);
  console::MoveCursor(kTitleRow, 1);
  console::WriteGlyphs(title);
  console::SetColors(kPreparedColors);
  console::MoveCursor(kLastTextRow, 1);
  console::WriteLine(kZeroRow);
}

void Viewer::IndexLines(console::Keyboard& keyboard) {
  // Each entry is where the line reading began the line: the bytes it took
  // (line end and dropped codes 0 included) lead to the next one, so the
  // positions are exact whatever the line ends.
  int64_t nextStart = 1;
  CountText count;
  std::array<uint32_t, kRunLines> ends;
  while (!document::AtEndOfData(kFile) && state_.lineCount < LineIndex::kMaxLines) {
    // While the looks at the keyboard are sure to find nothing, plain lines
    // are taken in runs: their starts entered, the count written for the
    // last of them (each count replaces the one before), the looks counted.
    if (const int64_t quiet = keyboard.QuietLooks(); quiet > 0) {
      const int64_t room = std::min<int64_t>(
          {quiet, int64_t(ends.size()), int64_t(LineIndex::kMaxLines - state_.lineCount)});
      const size_t taken =
          document::TakePlainLines(kFile, {.lines = static_cast<size_t>(room)}, ends.data());
      if (taken > 0) {
        index_.AddRun(nextStart, ends.data(), taken);
        nextStart += ends[taken - 1];
        state_.lineCount += static_cast<int32_t>(taken);
        count.Set(state_.lineCount);
        console::MoveCursor(kFieldRow, kFieldColumn);
        console::SetColors(kCountColors);
        console::WriteLine(count.View());
        keyboard.SkipLooks(static_cast<int64_t>(taken));
        continue;
      }
    }
    const int64_t consumed = document::SkipTextLine(kFile);
    index_.Add(nextStart);
    nextStart += consumed;
    ++state_.lineCount;
    count.Increment();
    console::MoveCursor(kFieldRow, kFieldColumn);
    console::SetColors(kCountColors);
    console::WriteLine(count.View());  // as WriteNumber of lineCount with a line end
    if (keyboard.ReadKey() == keys::kEsc) break;
  }
}

void Viewer::StartDisplay() {
  console::MoveCursor(1, 1);
  state_.topLine = 1;
  state_.leftColumn = 1;
  quitRequested_ = false;
  console::SetColors(kTextColors);
  Redraw();
}

void Viewer::Redraw() {
  // A file without lines shows the empty view from its start.
  console::SeekFile(kFile, state_.lineCount > 0 ? index_.At(state_.topLine) : 1);
  for (int row = kFirstTextRow; row <= kLastTextRow; ++row) DrawRow(row);
  ++state_.redraws;
}

void Viewer::DrawRow(int row) {
  if (!document::AtEndOfData(kFile)) {
    document::ReadTextLine(kFile, line_);
  } else {
    line_.clear();
  }
  console::SetColors(kTextColors);
  MakeWindow(line_, state_.leftColumn, window_.data(), window_.size());
  console::MoveCursor(row, 1, /*visible=*/0);
  console::WriteGlyphs(std::string_view(window_.data(), window_.size()));
  WritePositionField();
}

void Viewer::WritePositionField() {
  // The field ends by column 80: one wider than the columns from 60 on starts
  // further left, and what a wider field left before the start of a narrower
  // one is given back to row 1 as it was prepared. The text rows are never
  // written.
  const console::Text count = console::NumberText(state_.lineCount);
  const console::Text top = console::NumberText(state_.topLine);
  const console::Text left = console::NumberText(state_.leftColumn);
  const int width = int(count.size() + top.size() + left.size()) + 2;
  const int column = std::min(kFieldColumn, console::kColumns + 1 - width);
  if (column > fieldColumn_) {
    console::MoveCursor(kFieldRow, fieldColumn_);
    console::SetColors(kPreparedColors);
    console::WriteText(kZeroRow.substr(0, size_t(column - fieldColumn_)));
  }
  fieldColumn_ = column;
  console::MoveCursor(kFieldRow, column);
  console::SetColors(kCountColors);
  console::WriteText(count);
  console::SetColors(kColonColor);
  console::WriteText(":");
  console::SetColors(kTopLineColor);
  console::WriteText(top);
  console::SetColors(kColonColor);
  console::WriteText(":");
  console::SetColors(kLeftColumnColor);
  console::WriteLine(left);
  console::SetColors(kTextColors);
}

bool Viewer::HandleKey(Key key) {
  const KeyAction* entry = std::find_if(std::begin(kKeyTable), std::end(kKeyTable),
                                        [key](const KeyAction& k) { return k.key == key; });
  if (entry == std::end(kKeyTable)) return false;
  int32_t& top = state_.topLine;
  int32_t& left = state_.leftColumn;
  const int64_t count = state_.lineCount;
  switch (entry->action) {
    case Action::kQuit:
      quitRequested_ = true;
      return false;
    case Action::kUp:
      if (top <= 1) return false;
      --top;
      return true;
    case Action::kDown:
      if (top >= count) return false;
      ++top;
      return true;
    case Action::kRight:
      if (left >= kMaxLeftColumn) return false;
      ++left;
      return true;
    case Action::kLeft:
      if (left <= 1) return false;
      --left;
      return true;
    case Action::kPageUp:
      top = static_cast<int32_t>(std::max<int64_t>(1, int64_t(top) - kPageStep));
      return true;
    case Action::kPageDown: {
      if (int64_t(top) + kPageStep <= count) {
        top += kPageStep;
        return true;
      }
      // Past the last line: the last full view (the last line on row 24)
      // when that is further down; a page down never moves back.
      const int32_t before = top;
      top = std::max(top, static_cast<int32_t>(std::max<int64_t>(1, count - (kPageStep - 1))));
      return top != before;
    }
    case Action::kHome:
      console::MoveCursor(kFieldRow, kHomeBlankColumn);
      console::SetColors(kHomeBlankColors);
      console::WriteLine(kHomeBlanks);
      top = 1;
      return true;
    case Action::kEnd: {
      // The last full view: the last line on row 24, or line 1 when the file
      // fits in one view. A longer file always redraws; a shorter one only
      // when the top line moves.
      const int32_t before = top;
      top = static_cast<int32_t>(std::max<int64_t>(1, count - (kPageStep - 1)));
      return top != before || count > kPageStep;
    }
  }
  return false;
}

void Viewer::Leave() {
  console::CloseAllFiles();
  index_.Clear();
}

ViewerState TextViewer(const console::Text& viewedFile, std::string_view documentTitle,
                       console::Keyboard& keyboard) {
  Viewer viewer(viewedFile, documentTitle);
  viewer.IndexLines(keyboard);
  viewer.StartDisplay();
  for (;;) {
    const bool redraw = viewer.HandleKey(keyboard.AwaitKey());
    if (viewer.QuitRequested()) break;
    if (redraw) viewer.Redraw();
  }
  viewer.Leave();
  return viewer.State();
}

}  // namespace viewer
