// A text screen as an SVG picture: each cell 9 by 16 pixels as on a VGA text
// screen, backgrounds and foregrounds in the exact VGA colours, the glyphs as
// text in a monospaced font stretched to the cells, and the block glyphs
// (halves, full block, shades) drawn as shapes so that they join as on the
// screen. Blinking cells blink.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace screenshot {

inline constexpr int kCellWidth = 9;
inline constexpr int kCellHeight = 16;

// The 16 VGA colours as #RRGGBB, in PC colour order (0 black ... 15 bright white).
extern const std::array<std::string_view, 16> kVgaColors;

struct Cell {
  char32_t glyph = U' ';
  int fg = 7;  // PC colour 0-15
  int bg = 0;  // PC colour 0-15
  bool blink = false;
};

struct Screen {
  int rows = 0;
  int columns = 0;
  std::vector<Cell> cells;  // row by row, rows x columns

  Screen(int rows, int columns) : rows(rows), columns(columns), cells(size_t(rows * columns)) {}
  // 1-based, as on the console.
  Cell& at(int r, int c) { return cells[size_t((r - 1) * columns + (c - 1))]; }
  const Cell& at(int r, int c) const { return cells[size_t((r - 1) * columns + (c - 1))]; }
};

// The whole SVG document; `title` names the picture for screen readers.
// Every element stands on a line of its own.
std::string ToSvg(const Screen& screen, std::string_view title);

}  // namespace screenshot
