// The progress bar. It is drawn after every line of an extraction, so it
// allocates nothing for the usual widths: the cells are written from one
// constant run of "*".
#include "app/progress_bar.h"

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "console/screen.h"

namespace app {

namespace {

constexpr std::string_view kStars =
    "********************************************************************************";
static_assert(kStars.size() == console::kColumns);

// "*" is no code that acts, so its glyphs are written straight into the cells.
void WriteStars(console::Screen& screen, int count) {
  if (count <= 0) return;
  if (count <= static_cast<int>(kStars.size())) {
    screen.WriteGlyphs(kStars.substr(0, static_cast<size_t>(count)));
  } else {
    // Wider than the screen: one text still, so the fit rule sees its whole length.
    screen.WriteGlyphs(std::string(static_cast<size_t>(count), '*'));
  }
}

}  // namespace

BarShape BarShapeOf(double& value, double& total, int16_t& width, int16_t& fullFg, int16_t& halfFg,
                    int16_t& restFg) {
  // The share is undefined for a total not above 0 (or not a number): an
  // argument error, as every failed argument check in the reader is. The
  // extraction never gets here without a document of at least one byte.
  if (!(total > 0.0)) base::RaiseError(base::kIllegalFunctionCall);
  // -32768 has no absolute value in 16 bits; refused before anything is drawn.
  if (width == std::numeric_limits<int16_t>::min()) base::RaiseError(base::kIllegalFunctionCall);

  // The colour arguments are read, never written: the exchange for a negative
  // value is made on the shape's colours, so the caller's are untouched.
  BarShape shape{.fullColor = fullFg, .halfColor = halfFg, .restColor = restFg};

  // Divided in double precision, then rounded to single: for amounts that
  // single precision holds, exactly the share its own division gives (53 bits
  // are more than twice 24 and 2, so the two roundings make one). A quotient
  // above 2 is above 1 in any precision, and kept from overflowing the float.
  const double quotient = std::fabs(value) / total;
  if (std::isnan(quotient)) base::RaiseError(base::kIllegalFunctionCall);  // NaN, or inf / inf
  float share = quotient > 2.0 ? 2.0f : static_cast<float>(quotient);
  if (share > 1.0f) {
    share = 1.0f;
  } else if (value < 0.0) {
    std::swap(shape.fullColor, shape.restColor);
    share = 1.0f - share;
  }

  const int16_t cells = static_cast<int16_t>(width < 0 ? -width : width);
  width = cells;

  // A 16-bit integer times a single-precision float is exact in double
  // precision; a product rounded to single would turn 71.99999 into 72.
  const double product = static_cast<double>(cells) * static_cast<double>(share);
  shape.full = static_cast<int16_t>(std::floor(product));
  const float remainder = static_cast<float>(product - shape.full);
  shape.half = remainder >= 0.5f;
  shape.rest = static_cast<int16_t>(cells - shape.full - (shape.half ? 1 : 0));
  return shape;
}

void DrawBar(console::Screen& screen, const BarShape& shape) {
  if (shape.full > 0) {
    screen.SetColors(shape.fullColor);
    WriteStars(screen, shape.full);
  }
  if (shape.half) {
    screen.SetColors(shape.halfColor);
    WriteStars(screen, 1);
  }
  screen.SetColors(shape.restColor);
  WriteStars(screen, shape.rest);
}

void ProgressBar(console::Screen& screen, double& value, double& total, int16_t& width,
                 int16_t& fullFg, int16_t& halfFg, int16_t& restFg) {
  DrawBar(screen, BarShapeOf(value, total, width, fullFg, halfFg, restFg));
}

}  // namespace app
