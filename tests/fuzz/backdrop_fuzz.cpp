// Fuzz target: the backdrop loader on any file. Whatever the bytes, the cells
// afterwards are exactly the ones the header's position and length select,
// holding the data bytes meant for them, every other cell, the cursor and the
// colours stay as they were, the only failure is "Bad file mode" (and only for
// a short file, a wrong signature or short data), and the file is closed.
//
// Input: the backdrop file itself.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/error.h"
#include "base/files.h"
#include "console/image.h"
#include "console/screen.h"
#include "fuzz_support.h"

namespace {

using fuzz::Require;

// The screen's cells, as the load leaves them.
using Block = decltype(console::ScreenState::cells);

Block BlockOf(const console::ScreenState& screen) {
  return screen.cells;
}

// A screen that is unlike anything a load writes by chance, with the cursor
// and the colours away from their starting values. Some cells hold
// characters beyond the code page, which a character byte must replace whole.
void PrepareScreen(console::Screen& screen) {
  static const auto kCells = [] {
    Block cells;
    for (size_t i = 0; i < cells.size(); ++i) {
      const console::CellCharacter character =
          i % 5 == 0 ? console::CellCharacter(0x10000 + i) : uint8_t(i * 7 + 1);
      cells[i] = {character, static_cast<uint8_t>(i * 13 + 5)};
    }
    return cells;
  }();
  screen = console::Screen();
  screen.Cells() = kCells;
  screen.SetColors(30, 11);
  screen.MoveCursor(13, 41, 1);
}

// What the load must leave: the block with the data placed, and whether it fails.
struct Expected {
  Block block;
  bool fails;
};

Expected Predict(std::string_view file, Block block) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(file[i]); };
  if (file.size() < size_t(console::kImageHeaderSize) || byte(0) != console::kImageSignature)
    return {block, true};
  const int64_t segment = byte(1) | byte(2) << 8;
  const int64_t offset = byte(3) | byte(4) << 8;
  const int64_t length = byte(5) | byte(6) << 8;
  const int64_t position = (segment - console::kScreenSegment) * 16 + offset;
  const int64_t present = int64_t(file.size()) - console::kImageHeaderSize;
  const int64_t placed = std::min(length, present);
  for (int64_t k = 0; k < placed; ++k) {
    const int64_t at = position + k;
    if (at < 0 || at >= console::kScreenBytes) continue;
    // Even bytes are characters, odd ones attributes.
    console::ScreenCell& cell = block[size_t(at / 2)];
    const uint8_t value = byte(size_t(console::kImageHeaderSize + k));
    if (at % 2 == 0) {
      cell.character = value;
    } else {
      cell.attribute = value;
    }
  }
  return {block, present < length};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::MemoryFile file("kelvarn.bsv");
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  file.Write(bytes);
  console::Screen screen;
  PrepareScreen(screen);
  const console::ScreenState before = screen.State();
  const Expected expected = Predict(bytes, BlockOf(before));

  bool failed = false;
  try {
    console::LoadScreenImage(screen, file.Open());
  } catch (const base::RunTimeError& error) {
    // Where the program would end.
    Require(error.number == base::kBadFileMode, "a load failed with another error");
    failed = true;
  }
  const console::ScreenState& after = screen.State();
  Require(failed == expected.fails,
          failed ? "a good backdrop was refused" : "a short or wrong backdrop was accepted");
  Require(BlockOf(after) == expected.block,
          "the cells are not the data bytes at their positions and the rest as before");
  Require(after.row == before.row && after.column == before.column &&
              after.cursorVisible == before.cursorVisible,
          "the load moved or changed the cursor");
  Require(after.foreground == before.foreground && after.background == before.background &&
              after.attribute == before.attribute,
          "the load changed the colours");
  return 0;
}
