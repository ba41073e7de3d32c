// The viewer's line index: the byte position (first byte = 1) at which every
// line of the viewed file starts, so that any line can be shown after one
// positioning of the file. It grows with the file, a block of lines at a time,
// the blocks taken from slabs that double in size up to 2 MiB.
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

  // Enters the start of the next line. Positions only grow. The indexing
  // pass enters millions: the usual entry is a store into the open block.
  void Add(int64_t position) {
    if (room_ > 0 && position - base_ <= int64_t{std::numeric_limits<uint32_t>::max()}) {
      *fill_++ = static_cast<uint32_t>(position - base_);
      --room_;
      ++count_;
      return;
    }
    AddToNewOrWideBlock(position);
  }
  // Enters the starts of lines that follow one another: `first`, then
  // first + offsets[i] for i below n - 1 (offsets[i]: where the line after
  // line i starts, counted from `first`).
  void AddRun(int64_t first, const uint32_t* offsets, size_t n);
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
    uint32_t* narrow = nullptr;  // in a slab
    std::unique_ptr<int64_t[]> wide;
  };

  // Memory for narrow blocks. Each slab holds twice the blocks of the one
  // before, up to 2 MiB, which the system may give as one large page: an
  // index of millions of lines then costs a few hundred page faults, not
  // tens of thousands, and the index never holds more unused blocks than
  // used ones (nor more than one slab).
  struct FreeSlab {
    void operator()(uint32_t* entries) const;
  };
  struct Slab {
    std::unique_ptr<uint32_t[], FreeSlab> entries;
    uint32_t blocks = 0;  // the blocks it holds
    uint32_t used = 0;    // the blocks given out
  };

  void AddToNewOrWideBlock(int64_t position);
  void Widen(Block& block, uint32_t filled);
  uint32_t* TakeNarrowBlock();

  std::vector<Block> blocks_;
  std::vector<Slab> slabs_;
  int32_t count_ = 0;
  // The narrow block being filled: where its next entry goes, the entries it
  // still takes (0 for a wide block or none), and its first line's position.
  uint32_t* fill_ = nullptr;
  uint32_t room_ = 0;
  int64_t base_ = 0;
};

}  // namespace viewer
