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
  // pass enters millions: the usual entry is a store into the open group.
  void Add(int64_t position) {
    if (groupLeft_ > 0 && position - groupStart_ <= kMostNear) {
      *fill_++ = static_cast<uint16_t>(position - groupStart_);
      --groupLeft_;
      ++count_;
      return;
    }
    AddBeyondGroup(position);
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
    if (block.near) return block.base + block.groups[j >> kGroupShift] + block.near[j];
    return block.wide ? block.wide[j] : block.base + block.narrow[j];
  }
  int32_t Count() const { return count_; }
  // The memory the index takes, its block table included.
  size_t MemoryBytes() const;
  // Frees every block.
  void Clear();
  // Forgets the lines after the first `lines`; the next one entered follows them.
  void KeepFirst(int32_t lines);

 private:
  static constexpr int kBlockShift = 12;
  static constexpr uint32_t kBlockLines = uint32_t{1} << kBlockShift;
  static constexpr int kGroupShift = 6;
  static constexpr uint32_t kGroupLines = uint32_t{1} << kGroupShift;
  static constexpr uint32_t kGroups = kBlockLines / kGroupLines;
  static constexpr int64_t kMostNear = std::numeric_limits<uint16_t>::max();

  // The lines of one block, in one of three ways. Usually each group of 64
  // lines has its first line's 32-bit distance from the block's first line
  // and each line a 16-bit distance from its group's first line: near 2
  // bytes a line. A block with a group that spans 64 KiB or more (lines of
  // 1 KiB and more) holds 32-bit distances from its first line instead, and
  // a block whose lines span more than 4 GiB holds full positions.
  struct Block {
    int64_t base = 0;
    uint16_t* near = nullptr;    // in a slab, with the group distances
    uint32_t* groups = nullptr;  // in a slab
    std::unique_ptr<uint32_t[]> narrow;
    std::unique_ptr<int64_t[]> wide;
  };

  // Memory for blocks of the first kind. Each slab holds twice the blocks of
  // the one before, up to 2 MiB, which the system may give as one large page:
  // an index of millions of lines then costs a few dozen page faults, not
  // thousands, and the index never holds more unused blocks than used ones
  // (nor more than one slab).
  struct FreeSlab {
    void operator()(unsigned char* bytes) const;
  };
  struct Slab {
    std::unique_ptr<unsigned char[], FreeSlab> bytes;
    uint32_t blocks = 0;  // the blocks it holds
    uint32_t used = 0;    // the blocks given out
  };

  void AddBeyondGroup(int64_t position);
  void ToNarrow(Block& block, uint32_t filled);
  void ToWide(Block& block, uint32_t filled);
  void TakeNearBlock(Block& block);

  std::vector<Block> blocks_;
  std::vector<Slab> slabs_;
  int32_t count_ = 0;
  // The group being filled in a block of the first kind: where its next
  // entry goes, the entries it still takes (0 when none is open), and its
  // first line's position.
  uint16_t* fill_ = nullptr;
  uint32_t groupLeft_ = 0;
  int64_t groupStart_ = 0;
};

}  // namespace viewer
