// The progress bar: one row of "*" cells at the cursor showing a value as a
// share of a total, told apart only by their foreground colours.
#pragma once

#include <cstdint>

#include "console/screen.h"

namespace app {

// Draws |width| cells from the screen's cursor on: the full part in fullFg, a half cell
// in halfFg when the part left over is at least one half, the rest in restFg.
// A negative value (with |value| not above total) fills the bar from its right
// end: the colours fullFg and restFg trade places for the call. Writes only
// `width` (its absolute value); sets foreground colours only, restFg last
// even when no rest is left (fullFg when the colours were traded).
// The amounts are doubles, which hold a reading's counts exactly up to 2^53;
// their share is rounded to single precision, as the cells have always been
// drawn from it.
// "Illegal function call", before anything is drawn, for a total that is not
// above 0, a share that is not a number (a NaN argument, or both infinite)
// and a width of -32768 (no 16-bit absolute value).
void ProgressBar(console::Screen& screen, double& value, double& total, int16_t& width,
                 int16_t& fullFg, int16_t& halfFg, int16_t& restFg);

// What a bar is drawn as: its three parts and their colours. ProgressBar is
// BarShapeOf (the checks, and what it writes back), then DrawBar; two bars
// of one shape draw the same cells and write the same text.
struct BarShape {
  int16_t full = 0;   // cells in fullColor
  bool half = false;  // then one cell in halfColor
  int16_t rest = 0;   // then cells in restColor
  int16_t fullColor = 0;
  int16_t halfColor = 0;
  int16_t restColor = 0;
  friend bool operator==(const BarShape&, const BarShape&) = default;
};
BarShape BarShapeOf(double& value, double& total, int16_t& width, int16_t& fullFg, int16_t& halfFg,
                    int16_t& restFg);
void DrawBar(console::Screen& screen, const BarShape& shape);

}  // namespace app
