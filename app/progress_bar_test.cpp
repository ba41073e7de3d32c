// Tests of the progress bar on the cell screen: the colour runs it draws for
// the edge shares (the exact product, the half cell, the negative value), the
// colour calls it makes, what it hands back, and the arguments it refuses.
#include "app/progress_bar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "console/screen.h"
#include "tests/support/raised_error.h"

namespace app {
namespace {

// Colours that SetColors refuses ("Illegal function call"): passed for a part
// the bar must not set, so that a call for it fails the test.
constexpr int16_t kRefused = 99;
constexpr int16_t kFull = 2, kHalf = 3, kRest = 4;
constexpr int kBackground = 1;

// A run of cells of one foreground colour.
using Runs = std::vector<std::pair<int, int>>;  // {foreground, cells}

class ProgressBarTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  void Fresh() {
    screen_ = console::Screen();
    screen_.SetColors(console::kWhite, kBackground);
  }

  // Reads the cells from (row, column) on, row after row, as colour runs;
  // every cell must be a "*" on the background set before the bar.
  Runs RunsAt(int row, int column, int cells) const {
    Runs runs;
    size_t first = static_cast<size_t>((row - 1) * console::kColumns + (column - 1));
    for (int i = 0; i < cells; ++i) {
      const console::ScreenCell& cell = screen_.State().cells[first + i];
      EXPECT_EQ(cell.character, '*') << "cell " << i;
      EXPECT_EQ(cell.attribute >> 4, kBackground) << "cell " << i;
      int fg = cell.attribute & 15;
      if (runs.empty() || runs.back().first != fg) runs.push_back({fg, 0});
      ++runs.back().second;
    }
    return runs;
  }

  int ErrorOf(double value, double total, int16_t width) {
    int16_t full = kFull, half = kHalf, rest = kRest;
    return test::ErrorOf([&] { ProgressBar(screen_, value, total, width, full, half, rest); });
  }

  console::Screen screen_;
};

TEST_F(ProgressBarTest, RunsColourCallsAndResults) {
  struct Case {
    double value, total;
    int16_t width;
    Runs runs;
    int16_t lastFg;           // the foreground in force afterwards
    bool usesFull, usesHalf;  // whether SetColors may be called with fullFg / halfFg
  } cases[] = {
      {0, 100, 80, {{kRest, 80}}, kRest, false, false},
      {100, 100, 80, {{kFull, 80}}, kRest, true, false},  // restFg set with nothing after it
      {250, 100, 80, {{kFull, 80}}, kRest, true, false},
      {1, 32, 80, {{kFull, 2}, {kHalf, 1}, {kRest, 77}}, kRest, true, true},  // p = 2.5
      {3, 8, 10, {{kFull, 3}, {kHalf, 1}, {kRest, 6}}, kRest, true, true},    // p = 3.75
      {1, 160, 80, {{kHalf, 1}, {kRest, 79}}, kRest, false, true},  // p = 0.5: no full cell
      // The share rounded to single precision, the product kept exact.
      {41, 160, 80, {{kFull, 20}, {kRest, 60}}, kRest, true, false},
      {9, 10, 80, {{kFull, 71}, {kHalf, 1}, {kRest, 8}}, kRest, true, true},
      // p = 0.49999998882: the remainder, rounded to single precision, is 0.5.
      {1, 50, 25, {{kHalf, 1}, {kRest, 24}}, kRest, false, true},
      // Negative: from the right end, in the exchanged colours, fullFg last.
      {-1, 4, 80, {{kRest, 60}, {kFull, 20}}, kFull, true, false},
      {-1, 32, 80, {{kRest, 77}, {kHalf, 1}, {kFull, 2}}, kFull, true, true},
      // Share exactly 1 is not above 1: exchanged, nothing full, all of it "rest".
      {-4, 4, 80, {{kFull, 80}}, kFull, true, false},
      {-5, 4, 80, {{kFull, 80}}, kRest, true, false},  // above 1: the sign is not looked at
      {1, 2, -10, {{kFull, 5}, {kRest, 5}}, kRest, true, false},
      {1, 2, 0, {}, kRest, false, false},
      {1, 2, 7, {{kFull, 3}, {kHalf, 1}, {kRest, 3}}, kRest, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " / " << c.total << ", width " << c.width);
    for (bool refuseUnused : {false, true}) {
      Fresh();
      screen_.MoveCursor(24, 1);
      double value = c.value, total = c.total;
      int16_t width = c.width;
      const int16_t passedFull = refuseUnused && !c.usesFull ? kRefused : kFull;
      const int16_t passedHalf = refuseUnused && !c.usesHalf ? kRefused : kHalf;
      int16_t full = passedFull, half = passedHalf, rest = kRest;
      const int error =
          test::ErrorOf([&] { ProgressBar(screen_, value, total, width, full, half, rest); });
      EXPECT_EQ(error, 0) << "SetColors called for a part that is not drawn";
      if (error != 0) continue;

      const int cells = std::abs(c.width);
      EXPECT_EQ(RunsAt(24, 1, cells), c.runs);
      EXPECT_EQ(screen_.At(24, cells + 1 <= 80 ? cells + 1 : 80).character,
                cells < 80 ? ' ' : '*');  // nothing drawn past the bar
      EXPECT_EQ(screen_.State().foreground, c.lastFg);
      EXPECT_EQ(screen_.State().background, kBackground);
      EXPECT_EQ(screen_.State().row, 24);  // row 24, width 80: no scroll
      EXPECT_EQ(screen_.State().column, 1 + cells);
      EXPECT_EQ(screen_.At(23, 1).character, ' ');
      // Only the width is written back.
      EXPECT_EQ(width, cells);
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(total, c.total);
      EXPECT_EQ(full, passedFull);
      EXPECT_EQ(half, passedHalf);
      EXPECT_EQ(rest, kRest);
    }
  }
}

// Counts of a document of gigabytes, beyond what single precision holds
// exactly: the cells are those of the counts themselves, to the end of the bar.
TEST_F(ProgressBarTest, CountsBeyondSinglePrecision) {
  struct Case {
    const char* what;
    double value, total;
    Runs runs;
  } cases[] = {
      // 2.4 GB in lines of 63 characters and CR LF, read to the end: 63/65.
      {"the end of a 2.4 GB document",
       2'326'153'846,
       2'400'000'000,
       {{kFull, 77}, {kHalf, 1}, {kRest, 2}}},
      {"all of it", 2'400'000'037, 2'400'000'037, {{kFull, 80}}},
      // p = 40.4999994 and 41.0000014; the counts rounded to single
      // precision would give 40.5 and 40.99999, a half cell each.
      {"just below a half cell", 1'215'000'000, 2'400'000'037, {{kFull, 40}, {kRest, 40}}},
      {"just past a whole cell", 1'230'000'062, 2'400'000'037, {{kFull, 41}, {kRest, 39}}},
      {"beyond 2^32", 6'000'000'000, 8'000'000'000, {{kFull, 60}, {kRest, 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    screen_.MoveCursor(24, 1);
    double value = c.value, total = c.total;
    int16_t width = 80, full = kFull, half = kHalf, rest = kRest;
    ProgressBar(screen_, value, total, width, full, half, rest);
    EXPECT_EQ(RunsAt(24, 1, 80), c.runs);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(total, c.total);
  }
}

// A bar wider than the screen: each part is one text, carried on to the next
// row by the writing rules, and the fit rule moves a part that does not fit
// whole to the next row.
TEST_F(ProgressBarTest, WiderThanTheScreen) {
  struct Case {
    double value;
    std::vector<Runs> rows;  // rows 1 and 2 from column 1
    int endColumn;           // the cursor's column on row 2 afterwards
  } cases[] = {
      {3, {{{kFull, 80}}, {{kFull, 10}, {kRest, 30}}}, 41},  // 90 full cells in one text
      {2, {{{kFull, 60}}, {{kRest, 60}}}, 61},               // 60 left, 20 room: next row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Fresh();
    screen_.MoveCursor(1, 1);
    double value = c.value, total = 4;
    int16_t width = 120, full = kFull, half = kHalf, rest = kRest;
    ProgressBar(screen_, value, total, width, full, half, rest);
    for (int row = 1; row <= 2; ++row) {
      int cells = 0;
      for (const auto& run : c.rows[row - 1]) cells += run.second;
      EXPECT_EQ(RunsAt(row, 1, cells), c.rows[row - 1]) << "row " << row;
      if (cells < 80) {
        EXPECT_EQ(screen_.At(row, cells + 1).character, ' ');
      }
    }
    EXPECT_EQ(screen_.State().row, 2);
    EXPECT_EQ(screen_.State().column, c.endColumn);
    EXPECT_EQ(width, 120);
  }
}

TEST_F(ProgressBarTest, RefusedArgumentsDrawNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value, total;
    int16_t width;
  } cases[] = {
      {1, 0, 80},
      {0, 0, 80},
      {1, -4, 80},
      {nan, 4, 80},
      {1, nan, 80},
      {inf, inf, 80},
      {1, 4, std::numeric_limits<int16_t>::min()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " / " << c.total << ", width " << c.width);
    Fresh();
    screen_.MoveCursor(24, 1);
    const console::ScreenState before = screen_.State();
    EXPECT_EQ(ErrorOf(c.value, c.total, c.width), base::kIllegalFunctionCall);
    EXPECT_EQ(screen_.State().cells, before.cells);
    EXPECT_EQ(screen_.State().column, 1);
    EXPECT_EQ(screen_.State().foreground, 7);
  }
  // An infinite value on a finite total is a share above 1: a full bar.
  Fresh();
  EXPECT_EQ(ErrorOf(inf, 4, 80), 0);
  EXPECT_EQ(RunsAt(1, 1, 80), (Runs{{kFull, 80}}));
}

}  // namespace
}  // namespace app
