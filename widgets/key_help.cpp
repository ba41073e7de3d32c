// The key help: its lines laid out first, then the box drawn one line a
// write, as glyphs, so that no code in it acts; the screen is put back from a
// copy of its state, cell for cell.
#include "widgets/key_help.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "console/glyphs.h"

namespace widgets {

namespace {

using base::Text;

using console::box::kBottomLeft;
using console::box::kBottomRight;
using console::box::kHorizontal;
using console::box::kTopLeft;
using console::box::kTopRight;
using console::box::kVertical;

constexpr size_t kKeysGap = 2;  // blanks between the keys and what they do
constexpr int kFrameRows = 2;

// The lines inside the frame for `room` rows: the help's rows, a blank line
// and the closing line; with less room the blank line goes, then the last rows.
std::vector<Text> InsideLines(std::span<const KeyHelpRow> rows, int room) {
  size_t keysWidth = 0;
  for (const KeyHelpRow& row : rows) keysWidth = std::max(keysWidth, row.keys.size());
  std::vector<Text> lines;
  const bool spaced = int(rows.size()) + 2 <= room;
  const size_t shown = std::min(rows.size(), size_t(std::max(0, spaced ? room - 2 : room - 1)));
  for (const KeyHelpRow& row : rows.first(shown)) {
    Text line(row.keys);
    line.append(keysWidth + kKeysGap - row.keys.size(), ' ');
    line += row.action;
    lines.push_back(std::move(line));
  }
  if (spaced) lines.emplace_back();
  if (room > 0) lines.emplace_back(kKeyHelpClosing);
  return lines;
}

// A row of the box: its side codes around `inside` cells of `fill`, the
// text over them from the cell `at` on (as far as they go).
Text BoxRow(char left, char right, char fill, size_t inside, std::string_view text = {},
            size_t at = 0) {
  Text row(inside + 2, fill);
  row.front() = left;
  row.back() = right;
  if (at < inside)
    row.replace(1 + at, std::min(text.size(), inside - at), text.substr(0, inside - at));
  return row;
}

void DrawBox(console::Screen& screen, int top, std::string_view title,
             const std::vector<Text>& lines) {
  size_t width = title.size() + 2;
  for (const Text& line : lines) width = std::max(width, line.size());
  const size_t inside = std::min<size_t>(width + 2, console::kColumns - 2);  // a blank either side
  const int left = 1 + (console::kColumns - int(inside) - 2) / 2;
  int row = top;
  // The title in the middle of the top edge, a blank either side.
  Text edge = BoxRow(kTopLeft, kTopRight, kHorizontal, inside);
  if (title.size() + 2 <= inside) {
    const size_t at = (inside - title.size() - 2) / 2;
    edge = BoxRow(kTopLeft, kTopRight, kHorizontal, inside, Text(title.size() + 2, ' '), at);
    edge.replace(2 + at, title.size(), title);
  }
  screen.MoveCursor(row++, left);
  screen.WriteGlyphs(edge);
  for (const Text& line : lines) {
    screen.MoveCursor(row++, left);
    screen.WriteGlyphs(BoxRow(kVertical, kVertical, ' ', inside, line, 1));
  }
  screen.MoveCursor(row, left);
  screen.WriteGlyphs(BoxRow(kBottomLeft, kBottomRight, kHorizontal, inside));
}

}  // namespace

void ShowKeyHelp(console::Screen& screen, const KeyHelpLayout& layout, std::string_view title,
                 std::span<const KeyHelpRow> rows, console::Keyboard& keyboard) {
  const console::ScreenState before = screen.State();
  const int rowsGiven = layout.lastRow - layout.firstRow + 1;
  if (rowsGiven >= kFrameRows) {
    const std::vector<Text> lines = InsideLines(rows, rowsGiven - kFrameRows);
    const int height = int(lines.size()) + kFrameRows;
    screen.SetColors(layout.colors);
    DrawBox(screen, layout.firstRow + (rowsGiven - height) / 2, title, lines);
  }
  console::Key key;
  do {
    key = keyboard.AwaitKey();
  } while (key.IsNone());
  screen.Cells() = before.cells;
  screen.SetColors(before.foreground, before.background);
  screen.PlaceCursor(before.row, before.column);
}

}  // namespace widgets
