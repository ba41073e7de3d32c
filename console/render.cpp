// The renderer: cell diffing, colour and cursor bookkeeping, the console's
// place on the terminal before and after full-screen drawing starts, and the
// notice for a terminal that is too small.
#include "console/render.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "console/escapes.h"
#include "console/glyphs.h"

namespace console {

namespace {

// PC colour 0-7 to ANSI colour 0-7: red and blue trade places, and so do
// cyan and brown/yellow.
constexpr std::array<int, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// The VGA palette: brown is AA5500, not the dark yellow of ANSI colour 3.
constexpr std::array<uint32_t, 16> kVga = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

constexpr ScreenCell kUntouched{32, 7};  // what the console starts with in every cell
// What the renderer takes a cell to show that the terminal blanked on its
// own: no frame's cell, so the next frame writes it.
constexpr ScreenCell kUnknownCell{0xFFFFFF, 0xFF};

// The longest run of unchanged cells rewritten instead of moving the cursor past them.
constexpr int kLongestRewrite = 4;

// A scroll is sent when it saves rewriting at least this many rows.
constexpr int kLeastRowsSaved = 2;

// A frame this short (a row of the widest characters and the moves around
// it) reaches the terminal in one read, which it draws whole: it is sent
// without the synchronised-output brackets, which would only add to a line
// move's bytes.
constexpr size_t kLongestUnbracketedFrame = 512;

using RowHashes = std::array<uint64_t, kRows>;

// A hash of each row, eight bytes at a time in four independent lanes (so
// that the multiplications overlap): rows are matched by hash, then compared.
RowHashes HashRows(const ScreenCell* cells) {
  constexpr size_t kLanes = 4;
  static_assert(sizeof(ScreenCell) * kColumns % (kLanes * sizeof(uint64_t)) == 0);
  RowHashes hashes;
  for (int r = 0; r < kRows; ++r) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(cells + r * kColumns);
    uint64_t h[kLanes] = {};
    for (size_t i = 0; i < sizeof(ScreenCell) * kColumns; i += kLanes * sizeof(uint64_t)) {
      for (size_t lane = 0; lane < kLanes; ++lane) {
        uint64_t word;
        std::memcpy(&word, bytes + i + lane * sizeof word, sizeof word);
        h[lane] = (h[lane] ^ word) * 0x9E3779B97F4A7C15u;
        h[lane] ^= h[lane] >> 29;
      }
    }
    hashes[r] = ((h[0] * 31 + h[1]) * 31 + h[2]) * 31 + h[3];
  }
  return hashes;
}

int DigitCount(int n) {
  return n >= 100 ? 3 : n >= 10 ? 2 : 1;
}

}  // namespace

InlineStart InlineStartAt(int terminalRow, int terminalColumn) {
  InlineStart start;
  start.column = std::clamp(terminalColumn, 1, kColumns + 1);
  if (terminalRow <= kWindowRows) {
    start.row = std::max(terminalRow, 1);
    start.topRow = 1;
  } else {
    // The cursor stands on console row 25: the text window scrolls once and
    // the cursor goes to row 24.
    start.row = kWindowRows;
    start.topRow = terminalRow - kWindowRows;
    start.pendingScrolls = 1;
  }
  return start;
}

Renderer::Renderer(TerminalTraits traits) : traits_(traits) {
  shown_.fill(kUntouched);
}

void Renderer::SetSize(int rows, int columns) {
  if (rows == rows_ && columns == columns_) return;
  rows_ = std::max(rows, 1);
  columns_ = std::max(columns, 1);
  repaint_ = true;
  regionKnown_ = false;
}

void Renderer::SetInline(const InlineStart& start, uint32_t scrolls, uint32_t bells) {
  inlineTop_ = start.topRow;
  pendingScrolls_ = start.pendingScrolls;
  scrolls_ = scrolls;
  bells_ = bells;
}

void Renderer::Invalidate() {
  repaint_ = true;
  pen_ = -1;
  cursor_ = {};
  cursorShown_ = false;
  regionKnown_ = false;
}

void Renderer::ReleaseScrollRegion(std::string& out) {
  // Before full-screen drawing no region outlives a scroll.
  if (!fullScreen_ || (regionKnown_ && regionTop_ == 0)) return;
  out += escapes::kResetMargins;  // which also moves the cursor: where to is left unknown
  regionTop_ = regionBottom_ = 0;
  regionKnown_ = true;
  cursor_ = {};
}

void Renderer::SetScrollRegion(int top, int bottom, std::string& out) {
  if (regionKnown_ && regionTop_ == top && regionBottom_ == bottom) return;
  escapes::AppendScrollRegion(top, bottom, out);  // which also moves the cursor
  regionTop_ = top;
  regionBottom_ = bottom;
  regionKnown_ = true;
  cursor_ = {};
}

TerminalPosition Renderer::CursorOnTerminal(const Frame& frame) const {
  int row = frame.row + (fullScreen_ || frame.fullScreen ? 0 : inlineTop_ - 1);
  return {std::clamp(row, 1, rows_), std::clamp(frame.column, 1, std::min(kColumns, columns_))};
}

void Renderer::ResetPen(std::string& out) {
  out += escapes::kResetPen;
  pen_ = -1;
}

void Renderer::AppendColor(int color, bool foreground, std::string& out) const {
  if (traits_.trueColor) {
    uint32_t rgb = kVga[color];
    out += foreground ? "38;2;" : "48;2;";
    escapes::AppendNumber(static_cast<int>(rgb >> 16), out);
    out += ';';
    escapes::AppendNumber(static_cast<int>((rgb >> 8) & 0xFF), out);
    out += ';';
    escapes::AppendNumber(static_cast<int>(rgb & 0xFF), out);
    return;
  }
  int ansi = kPcToAnsi[color & 7];
  int base = !foreground ? 40 : (color >= 8 && !traits_.boldIsBright) ? 90 : 30;
  escapes::AppendNumber(base + ansi, out);
}

void Renderer::SetPen(uint8_t attribute, std::string& out) {
  if (pen_ == attribute) return;
  const int fg = attribute & 15, bg = (attribute >> 4) & 7;
  const bool blink = attribute & 128;
  const bool boldForBright = traits_.boldIsBright && !traits_.trueColor;
  out += escapes::kCsi;  // select graphic rendition: CSI parameters m
  size_t first = out.size();
  auto separate = [&] {
    if (out.size() > first) out += ';';
  };
  if (pen_ < 0) {
    // Everything from scratch; black is sent as black, never as the
    // terminal's default colour.
    out += '0';
    if (blink) out += ";5";
    if (boldForBright && fg >= 8) out += ";1";
    out += ';';
    AppendColor(fg, true, out);
    out += ';';
    AppendColor(bg, false, out);
  } else {
    const int oldFg = pen_ & 15, oldBg = (pen_ >> 4) & 7;
    const bool oldBlink = pen_ & 128;
    if (blink != oldBlink) {
      separate();
      out += blink ? "5" : "25";
    }
    bool boldChanged = boldForBright && (fg >= 8) != (oldFg >= 8);
    if (boldChanged) {
      separate();
      out += fg >= 8 ? "1" : "22";
    }
    bool fgChanged = boldForBright ? (fg & 7) != (oldFg & 7) : fg != oldFg;
    if (fgChanged) {
      separate();
      AppendColor(fg, true, out);
    }
    if (bg != oldBg) {
      separate();
      AppendColor(bg, false, out);
    }
  }
  out += 'm';
  pen_ = attribute;
}

void Renderer::AppendBeyondCodePage(CellCharacter character, int width,
                                    const ClusterTable* clusters, std::string& out) const {
  char32_t one = 0;
  std::u32string_view characters;
  if (IsCluster(character)) {
    if (clusters != nullptr) characters = clusters->CharactersOf(character);
  } else if (IsOneCharacterBeyond(character)) {
    one = CodePointOf(character);
    characters = {&one, 1};
  } else if (character == kContinuation) {
    out.append(size_t(width), ' ');  // a right half without its character
    return;
  } else {
    // A code in two cells: the code, then a blank.
    AppendGlyph(character, 1, clusters, out);
    out += ' ';
    return;
  }
  const int first = characters.empty() || !traits_.utf8 || traits_.columns == nullptr
                        ? -1
                        : ColumnsOf(characters[0]);
  if (first < 1 || first > width) {
    for (int i = 0; i < width; ++i) AppendGlyph(kStandInCode, 1, clusters, out);
    return;
  }
  // The characters that join the first go with it where the terminal gives them no column.
  const bool joined = std::all_of(characters.begin() + 1, characters.end(),
                                  [this](char32_t c) { return ColumnsOf(c) == 0; });
  for (char32_t c : joined ? characters : characters.substr(0, 1)) AppendUtf8(c, out);
  if (first < width) out += ' ';
}

int Renderer::ColumnsOf(char32_t character) const {
  ColumnsSeen& seen = columnsSeen_[character % columnsSeen_.size()];
  if (seen.character != character) seen = {character, traits_.columns(character)};
  return seen.columns;
}

int Renderer::DrawCell(const Frame& frame, int r, int c, int columns, std::string& out) {
  const ScreenCell* cells = &frame.cells[(r - 1) * kColumns];
  ScreenCell* shown = &shown_[(r - 1) * kColumns];
  const bool wide =
      c < columns && cells[c].character == kContinuation && cells[c - 1].character != kContinuation;
  const int width = wide ? 2 : 1;
  // What the terminal blanks of a wide character whose one half is written over.
  if (shown[c - 1].character == kContinuation && c > 1) shown[c - 2] = kUnknownCell;
  if (c + width <= kColumns && shown[c + width - 1].character == kContinuation)
    shown[c + width - 1] = kUnknownCell;
  SetPen(cells[c - 1].attribute, out);
  AppendGlyph(cells[c - 1].character, width, frame.clusters, out);
  shown[c - 1] = cells[c - 1];
  if (wide) shown[c] = cells[c];
  return width;
}

void Renderer::MoveTo(int row, int column, bool mayRewrite, std::string& out) {
  if (cursor_.row == row && cursor_.column == column) return;
  if (cursor_.row == row && cursor_.column != 0 && cursor_.column < column) {
    const int gap = column - cursor_.column;
    const int forwardCost = gap == 1 ? 3 : 3 + DigitCount(gap);  // AppendCursorForward's bytes
    if (mayRewrite && gap <= kLongestRewrite) {
      // Rewriting the unchanged cells in between is shorter than a move when
      // they are in the colours already set.
      const ScreenCell* cells = &shown_[(row - 1) * kColumns + (cursor_.column - 1)];
      int cost = 0;
      bool samePen = true;
      for (int i = 0; i < gap && samePen; ++i) {
        // A character beyond the code page is never rewritten to save a move.
        samePen = cells[i].attribute == pen_ && !IsBeyondCodePage(cells[i].character);
        cost += traits_.utf8 ? static_cast<int>(GlyphUtf8(uint8_t(cells[i].character)).size()) : 1;
      }
      if (samePen && cost <= forwardCost) {
        for (int i = 0; i < gap; ++i) AppendGlyph(cells[i].character, 1, nullptr, out);
        cursor_.column = column;
        return;
      }
    }
    escapes::AppendCursorForward(gap, out);
    cursor_.column = column;
    return;
  }
  // A line end on a scroll region's bottom row would scroll it.
  const bool lineEndScrolls = !regionKnown_ || (regionTop_ != 0 && cursor_.row == regionBottom_);
  if (column == 1 && cursor_.row == row) {
    out += '\r';
  } else if (column == 1 && cursor_.row != 0 && row == cursor_.row + 1 && row <= rows_ &&
             !lineEndScrolls) {
    out += "\r\n";  // not on the bottom row, so this never scrolls
  } else {
    escapes::AppendCursorPosition(row, column, out);
  }
  cursor_ = {row, column};
}

Renderer::ChangedRows Renderer::FindChangedRows(const Frame& frame) const {
  ChangedRows changed{};
  for (int r = 1; r <= kRows; ++r) {
    const size_t first = size_t(r - 1) * kColumns;
    changed[r] = rowUnknown_[r - 1] || std::memcmp(&frame.cells[first], &shown_[first],
                                                   sizeof(ScreenCell) * kColumns) != 0;
  }
  return changed;
}

void Renderer::DrawCells(const Frame& frame, int topRow, bool everything,
                         const ChangedRows* changed, std::string& out, int firstRow, int lastRow) {
  const int columns = std::min(kColumns, columns_);
  for (int r = firstRow; r <= lastRow; ++r) {
    const int terminalRow = topRow + r - 1;
    if (terminalRow < 1 || terminalRow > rows_) continue;
    const ScreenCell* cells = &frame.cells[(r - 1) * kColumns];
    ScreenCell* shown = &shown_[(r - 1) * kColumns];
    const bool whole = everything || rowUnknown_[r - 1];
    rowUnknown_[r - 1] = false;
    if (!whole &&
        (changed != nullptr ? !(*changed)[r]
                            : std::memcmp(cells, shown, sizeof(ScreenCell) * columns) == 0))
      continue;
    for (int c = 1; c <= columns; ++c) {
      const ScreenCell& cell = cells[c - 1];
      // A wide character's right half is drawn with it.
      if (cell.character == kContinuation && c > 1 && cells[c - 2].character != kContinuation)
        continue;
      const bool wide = c < columns && cells[c].character == kContinuation;
      if (!whole && cell == shown[c - 1] && (!wide || cells[c] == shown[c])) continue;
      // Before full-screen drawing the cells not written are the terminal's
      // own content, so they are never rewritten to save a move.
      MoveTo(terminalRow, c, /*mayRewrite=*/fullScreen_, out);
      const int width = DrawCell(frame, r, c, columns, out);
      // In the last column the cursor stays put (autowrap is off).
      cursor_.column = c + width - 1 < columns_ ? c + width : 0;
    }
  }
}

namespace {

bool SameRow(const ScreenCell* a, const ScreenCell* b) {
  return std::memcmp(a, b, sizeof(ScreenCell) * kColumns) == 0;
}

template <class Cell>
Cell* RowOf(Cell* cells, int r) {
  return cells + (r - 1) * kColumns;
}

}  // namespace

// The best band of rows that have only moved: frame rows first..last equal to
// the shown rows k further down (k > 0, moved up) or up (k < 0). Its worth is
// the changed rows it saves, less the unchanged rows that the scroll blanks
// (those must then be written too); none is worth less than kLeastRowsSaved.
Renderer::MovedBand Renderer::FindMovedBand(const Frame& frame, const ChangedRows& changed) const {
  const ScreenCell* now = frame.cells.data();
  const RowHashes nowHashes = HashRows(now);
  const RowHashes shownHashes = HashRows(shown_.data());
  auto moved = [&](int r, int k) {  // frame row r is shown row r + k
    return !rowUnknown_[r + k - 1] && nowHashes[r - 1] == shownHashes[r + k - 1] &&
           SameRow(RowOf(now, r), RowOf(shown_.data(), r + k));
  };
  MovedBand best;
  int bestSaved = kLeastRowsSaved - 1;
  for (int k = -(kRows - 2); k <= kRows - 2; ++k) {
    if (k == 0) continue;
    const int low = std::max(1, 1 - k), high = std::min(kRows, kRows - k);
    for (int first = low; first <= high;) {
      if (!moved(first, k)) {
        ++first;
        continue;
      }
      int last = first;
      while (last < high && moved(last + 1, k)) ++last;
      const MovedBand band{k, first, last};
      int saved = 0;
      for (int r = first; r <= last; ++r) saved += changed[r];
      for (int r = band.BlankFrom(); r <= band.BlankTo(); ++r) saved -= !changed[r];
      if (saved > bestSaved) {
        bestSaved = saved;
        best = band;
      }
      first = last + 1;
    }
  }
  return best;
}

// Scrolls the band's region on the terminal and in what it shows; the region
// stays set for the next line move. Where the terminal fills the rows
// scrolled in with the pen's background and is no wider than the screen,
// the pen is first set to the colours of the first row coming in, which then
// needs only its text written. Otherwise they come in in the terminal's own
// colours, as beyond column 80 after a clear, and are written whole.
void Renderer::ScrollBand(const Frame& frame, const MovedBand& band, std::string& out) {
  const bool filled = traits_.eraseKeepsBackground && columns_ == kColumns;
  if (filled) {
    SetPen(RowOf(frame.cells.data(), band.BlankFrom())[0].attribute, out);
  } else {
    ResetPen(out);
  }
  SetScrollRegion(band.Top(), band.Bottom(), out);
  const int edge = band.k > 0 ? band.Bottom() : band.Top();
  if (cursor_.row != edge) MoveTo(edge, 1, /*mayRewrite=*/false, out);
  const int count = band.k > 0 ? band.k : -band.k;
  for (int i = 0; i < count; ++i) out += band.k > 0 ? escapes::kIndex : escapes::kReverseIndex;

  ScreenCell* shown = shown_.data();
  std::memmove(RowOf(shown, band.first), RowOf(shown, band.first + band.k),
               sizeof(ScreenCell) * kColumns * (band.last - band.first + 1));
  const ScreenCell blank = filled ? ScreenCell{32, static_cast<uint8_t>(pen_)} : kUntouched;
  for (int r = band.BlankFrom(); r <= band.BlankTo(); ++r) {
    std::fill(RowOf(shown, r), RowOf(shown, r) + kColumns, blank);
    rowUnknown_[r - 1] = !filled;
  }
}

// Rows that have only moved up or down (the viewer's line moves) are scrolled
// within a scroll region instead of rewritten. Only worth it when it saves
// rewriting rows: a few frames do, most change one row or none.
Renderer::MovedBand Renderer::ScrollMovedRows(const Frame& frame, const ChangedRows& changed,
                                              std::string& out) {
  int changedRows = 0;
  for (int r = 1; r <= kRows; ++r) changedRows += changed[r];
  if (changedRows < kLeastRowsSaved) return {};
  const MovedBand band = FindMovedBand(frame, changed);
  if (band.k != 0) ScrollBand(frame, band, out);
  return band;
}

void Renderer::ScrollInline(int count, std::string& out) {
  // The text window is console rows 1-24; on the terminal the scroll runs
  // from its first row, so what lies above the console moves up as well.
  const int bottom = std::min(rows_, inlineTop_ + kWindowRows - 1);
  if (bottom >= 1) {
    ResetPen(out);  // rows scrolled in are blank in the terminal's own colours
    const bool margins = bottom < rows_;
    if (margins) {
      escapes::AppendScrollRegion(1, bottom, out);
    }
    escapes::AppendCursorPosition(bottom, 1, out);
    for (int i = 0, n = std::min(count, bottom); i < n; ++i) out += escapes::kIndex;
    if (margins) out += escapes::kResetMargins;
    cursor_ = {};
  }
  const int shift = std::min(count, kWindowRows);
  std::copy(shown_.begin() + shift * kColumns, shown_.begin() + kWindowRows * kColumns,
            shown_.begin());
  std::fill(shown_.begin() + (kWindowRows - shift) * kColumns,
            shown_.begin() + kWindowRows * kColumns, kUntouched);
}

void Renderer::DrawNotice(std::string& out) {
  ReleaseScrollRegion(out);
  ResetPen(out);
  out += escapes::kClearAll;
  std::string size = std::to_string(columns_) + "x" + std::to_string(rows_);
  const std::string lines[] = {"The reader needs a terminal of 80x25.", "This one is " + size + ".",
                               "Enlarge it to go on; Esc leaves."};
  constexpr int kLines = static_cast<int>(std::size(lines));
  const int top = std::max(1, (rows_ - kLines) / 2 + 1);
  for (int i = 0; i < kLines && top + i <= rows_; ++i) {
    std::string_view line = lines[i];
    if (static_cast<int>(line.size()) > columns_) line = line.substr(0, columns_);
    escapes::AppendCursorPosition(
        top + i, std::max(1, (columns_ - static_cast<int>(line.size())) / 2 + 1), out);
    out += line;
  }
  cursor_ = {};
}

void Renderer::RenderLastWord(const Frame& frame, std::string& out) {
  auto blankOnBlack = [](ScreenCell cell) {
    return (cell.character == 0 || cell.character == 32 || cell.character == 255) &&
           (cell.attribute & 0x70) == 0;
  };
  ReleaseScrollRegion(out);
  ResetPen(out);
  out += escapes::kClearAll;
  const int lastRow = std::min(frame.column > 1 ? frame.row : frame.row - 1, kRows);
  const int columns = std::min(kColumns, columns_);
  for (int r = 1; r <= lastRow; ++r) {
    const ScreenCell* cells = &frame.cells[(r - 1) * kColumns];
    int end = columns;
    while (end > 0 && blankOnBlack(cells[end - 1])) --end;
    for (int c = 1; c <= end;) c += DrawCell(frame, r, c, end, out);
    ResetPen(out);
    out += escapes::kLineEnd;
  }
  showingNotice_ = false;
  cursor_ = {};
}

// The notice of the size needed in place of the screen, drawn once (and again
// after a repaint), with the cursor hidden.
void Renderer::ShowNotice(std::string& out) {
  if (!showingNotice_ || repaint_) DrawNotice(out);
  showingNotice_ = true;
  repaint_ = false;
  if (cursorShown_) {
    out += escapes::kHideCursor;
    cursorShown_ = false;
  }
}

// From the first clear on: rows 1-25 of the terminal, or the notice while it
// is too small.
void Renderer::RenderFullScreen(const Frame& frame, std::string& out) {
  if (!fullScreen_) {
    fullScreen_ = true;
    repaint_ = true;
  }
  if (rows_ < kNeededRows || columns_ < kNeededColumns) {
    ShowNotice(out);
    return;
  }
  const bool everything = repaint_ || showingNotice_;
  showingNotice_ = false;
  repaint_ = false;
  if (everything) {
    ResetPen(out);
    out += escapes::kClearAll;  // also clears what lies beyond 80x25
    cursor_ = {1, 1};
    DrawCells(frame, 1, everything, nullptr, out);
    return;
  }
  const ChangedRows changed = FindChangedRows(frame);
  const MovedBand band = ScrollMovedRows(frame, changed, out);
  // The rows scrolled in first, where the scroll left the cursor and the pen.
  if (band.k != 0) DrawCells(frame, 1, false, nullptr, out, band.BlankFrom(), band.BlankTo());
  DrawCells(frame, 1, everything, band.k != 0 ? nullptr : &changed, out);
}

// Before the first clear: the console laid over the terminal from inlineTop_.
void Renderer::RenderInline(const Frame& frame, std::string& out) {
  uint32_t newScrolls = frame.scrolls - scrolls_;
  scrolls_ = frame.scrolls;
  int64_t count = int64_t{pendingScrolls_} + newScrolls;
  pendingScrolls_ = 0;
  if (count > 0) ScrollInline(static_cast<int>(std::min<int64_t>(count, rows_ + kRows)), out);
  DrawCells(frame, inlineTop_, /*everything=*/false, nullptr, out);
  // Keep the cursor on a terminal shorter than the console, as ordinary
  // output would: the whole terminal scrolls up.
  const int cursorRow = inlineTop_ + frame.row - 1;
  if (cursorRow > rows_) {
    ResetPen(out);
    escapes::AppendCursorPosition(rows_, 1, out);
    for (int i = 0, n = std::min(cursorRow - rows_, rows_); i < n; ++i) out += escapes::kIndex;
    inlineTop_ -= cursorRow - rows_;
    cursor_ = {};
  }
}

// The cursor at the console's, shown or hidden as the frame has it.
void Renderer::PlaceCursor(const Frame& frame, std::string& out) {
  if (frame.cursorVisible) {
    TerminalPosition at = CursorOnTerminal(frame);
    if (cursor_.row != at.row || cursor_.column != at.column) {
      escapes::AppendCursorPosition(at.row, at.column, out);
      cursor_ = {at.row, at.column};
    }
    if (!cursorShown_) out += escapes::kShowCursor;
    cursorShown_ = true;
  } else if (cursorShown_) {
    out += escapes::kHideCursor;
    cursorShown_ = false;
  }
}

void Renderer::Render(const Frame& frame, std::string& out) {
  const size_t begin = out.size();
  if (frame.fullScreen) {
    RenderFullScreen(frame, out);
  } else {
    RenderInline(frame, out);
  }
  if (!showingNotice_) PlaceCursor(frame, out);
  if (frame.bells != bells_) {
    out += escapes::kBell;
    bells_ = frame.bells;
  }
  if (traits_.synchronized && out.size() - begin > kLongestUnbracketedFrame) {
    out.insert(begin, escapes::kBeginSynchronized);
    out += escapes::kEndSynchronized;
  }
}

}  // namespace console
