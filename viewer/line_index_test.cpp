// Tests of the line index: starts entered one by one read back, across a gap
// beyond 4 GiB; entered a run at a time, they read back as the same starts
// entered one by one, across blocks, slabs and spans beyond 4 GiB; and the
// memory it takes stays near 2 bytes a line for usual lines, below 8 for long
// ones, without holding a large slab for a short file.
#include "viewer/line_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace viewer {
namespace {

TEST(LineIndexTest, PositionsAcrossBlocksAndSpansBeyondFourGiB) {
  // Lines of 3 bytes, then a gap of 6 GiB inside the second block, then more.
  LineIndex index;
  std::vector<int64_t> positions;
  int64_t next = 1;
  for (int i = 0; i < 10000; ++i) {
    positions.push_back(next);
    next += (i == 5000) ? (int64_t{6} << 30) : 3;
  }
  for (int64_t p : positions) index.Add(p);
  ASSERT_EQ(index.Count(), 10000);
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(index.At(i + 1), positions[size_t(i)]) << i;
  index.Clear();
  EXPECT_EQ(index.Count(), 0);
  EXPECT_EQ(index.MemoryBytes(), 0u);
}

TEST(LineIndexRunTest, RunsReadBackAsSingleEntries) {
  // Lines of 2 to 200 bytes, and in one stretch of 1000 to 3000 (a group of
  // them spans more than 64 KiB); gaps of 3 GiB (a run still spans them, but
  // its block turns wide in the middle) and of 5 GiB (no run spans them).
  std::mt19937 random(3);
  std::vector<int64_t> starts;
  for (int64_t next = 1; starts.size() < 300'000;) {
    starts.push_back(next);
    const bool longLines = starts.size() > 20'000 && starts.size() < 30'000;
    next += longLines ? 1000 + random() % 2001 : 2 + random() % 199;
    if (starts.size() % 70'001 == 0) next += int64_t{3} << 30;
    if (starts.size() % 110'003 == 0) next += int64_t{5} << 30;
  }
  LineIndex one, runs;
  for (int64_t start : starts) one.Add(start);
  for (size_t k = 0; k < starts.size();) {
    // A run of up to 5000 lines, as far as 32-bit offsets from its first reach.
    const size_t most = std::min<size_t>(1 + random() % 5000, starts.size() - k);
    std::vector<uint32_t> offsets;
    size_t n = 1;
    while (n < most && starts[k + n] - starts[k] <= int64_t{UINT32_MAX}) {
      offsets.push_back(static_cast<uint32_t>(starts[k + n] - starts[k]));
      ++n;
    }
    runs.AddRun(starts[k], offsets.data(), n);
    k += n;
  }
  ASSERT_EQ(one.Count(), int32_t(starts.size()));
  ASSERT_EQ(runs.Count(), int32_t(starts.size()));
  for (int32_t line = 1; line <= runs.Count(); ++line) {
    ASSERT_EQ(runs.At(line), starts[size_t(line) - 1]) << "line " << line;
    ASSERT_EQ(one.At(line), starts[size_t(line) - 1]) << "line " << line;
  }
}

// Lines forgotten past the first few, at a group's and a block's edge or
// inside them: the lines kept read back, and the next ones follow them.
TEST(LineIndexTest, KeepFirstThenGoOn) {
  for (const int32_t kept : {0, 1, 63, 64, 65, 4095, 4096, 4097, 9000, 9999}) {
    LineIndex index;
    for (int32_t line = 1; line <= 10000; ++line) index.Add(int64_t{line} * 7);
    index.KeepFirst(kept);
    ASSERT_EQ(index.Count(), kept);
    for (int32_t line = kept + 1; line <= kept + 5000; ++line) index.Add(int64_t{line} * 11);
    ASSERT_EQ(index.Count(), kept + 5000);
    for (int32_t line = 1; line <= index.Count(); ++line)
      ASSERT_EQ(index.At(line), int64_t{line} * (line <= kept ? 7 : 11)) << kept << " " << line;
  }
}

TEST(LineIndexRunTest, MemoryNearTwoBytesALine) {
  LineIndex index;
  index.Add(1);
  EXPECT_LT(index.MemoryBytes(), 64u << 10);  // one block, not a large slab
  const int32_t lines = 3'000'000;
  for (int32_t line = 2; line <= lines; ++line) index.Add(int64_t{line} * 70);
  EXPECT_LT(double(index.MemoryBytes()) / lines, 2.5);
  // Lines of 2000 bytes need 32-bit distances: still no more than 8 bytes a line.
  LineIndex longLines;
  for (int32_t line = 1; line <= 100'000; ++line) longLines.Add(int64_t{line} * 2000);
  EXPECT_EQ(longLines.At(100'000), int64_t{100'000} * 2000);
  EXPECT_LT(double(longLines.MemoryBytes()) / 100'000, 8.0);
  index.Clear();
  EXPECT_EQ(index.MemoryBytes(), 0u);
}

}  // namespace
}  // namespace viewer
