// The viewer's line index: the byte position (first byte = 1) at which every
// line of the viewed file starts, so that any line can be shown after one
// positioning of the file. It grows with the file, a block of lines at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace viewer {

class LineIndex {
 public:
  // Lines are counted in 32 bits; the indexing pass stops at this many.
  static constexpr int32_t kMaxLines = std::numeric_limits<int32_t>::max();

  // Enters the start of the next line. Positions only grow.
  void Add(int64_t position);
  // The start of line `line`, 1 to Count().
  int64_t At(int32_t line) const {
    const uint32_t i = static_cast<uint32_t>(line - 1);
    const Block& block = blocks_[i >> kBlockShift];
    const uint32_t j = i & (kBlockLines - 1);
    return block.wide ? block.wide[j] : block.base + block.narrow[j];
  }
  int32_t Count() const { return count_; }
  // The memory the index takes, its block table included.
  size_t MemoryBytes() const;
  // Frees every block.
  void Clear();

 private:
  static constexpr int kBlockShift = 12;
  static constexpr uint32_t kBlockLines = uint32_t{1} << kBlockShift;

  // The lines of one block, as 32-bit distances from the block's first line,
  // which keeps the index near 4 bytes a line. A block whose lines span more
  // than 4 GiB (possible only in a file of several GiB) holds full positions.
  struct Block {
    int64_t base = 0;
    std::unique_ptr<uint32_t[]> narrow;
    std::unique_ptr<int64_t[]> wide;
  };

  void Widen(Block& block, uint32_t filled);

  std::vector<Block> blocks_;
  int32_t count_ = 0;
};

}  // namespace viewer
