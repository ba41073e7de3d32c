// The line index's blocks: taken one at a time as lines come in, each a fixed
// 4096 entries, from slabs of 1, 2, 4 ... 128 blocks (2 MiB), then 128 each.
#include "viewer/line_index.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "console/error.h"

namespace viewer {

namespace {

constexpr uint32_t kMostSlabBlocks = 128;
constexpr size_t kLargePage = size_t{2} << 20;
static_assert(kMostSlabBlocks * (size_t{1} << 12) * sizeof(uint32_t) == kLargePage);

template <class T>
std::unique_ptr<T[]> TakeEntries(uint32_t count) {
  std::unique_ptr<T[]> entries(new (std::nothrow) T[count]);
  if (!entries) console::RaiseError(console::kOutOfMemory);
  return entries;
}

}  // namespace

void LineIndex::AddToNewOrWideBlock(int64_t position) {
  const uint32_t i = static_cast<uint32_t>(count_);
  const uint32_t j = i & (kBlockLines - 1);
  if (j == 0) {
    Block block;
    block.base = position;
    block.narrow = TakeNarrowBlock();
    blocks_.push_back(std::move(block));
  }
  Block& block = blocks_.back();
  const int64_t distance = position - block.base;
  if (!block.wide && distance > int64_t{std::numeric_limits<uint32_t>::max()}) Widen(block, j);
  if (block.wide) {
    block.wide[j] = position;
    room_ = 0;
  } else {
    block.narrow[j] = static_cast<uint32_t>(distance);
    fill_ = block.narrow + j + 1;
    room_ = kBlockLines - j - 1;
    base_ = block.base;
  }
  ++count_;
}

void LineIndex::AddRun(int64_t first, const uint32_t* offsets, size_t n) {
  auto positionOf = [&](size_t k) { return k == 0 ? first : first + int64_t{offsets[k - 1]}; };
  size_t k = 0;
  while (k < n) {
    // The lines that the open narrow block still takes are entered as
    // distances from its first line, all in one loop.
    const size_t m = std::min<size_t>(room_, n - k);
    if (m == 0 || positionOf(k + m - 1) - base_ > int64_t{std::numeric_limits<uint32_t>::max()}) {
      Add(positionOf(k));
      ++k;
      continue;
    }
    const uint32_t distance = static_cast<uint32_t>(first - base_);
    size_t j = 0;
    if (k == 0) fill_[j++] = distance;
    for (; j < m; ++j) fill_[j] = distance + offsets[k + j - 1];
    fill_ += m;
    room_ -= static_cast<uint32_t>(m);
    count_ += static_cast<int32_t>(m);
    k += m;
  }
}

void LineIndex::Widen(Block& block, uint32_t filled) {
  block.wide = TakeEntries<int64_t>(kBlockLines);
  for (uint32_t k = 0; k < filled; ++k) block.wide[k] = block.base + block.narrow[k];
  block.narrow = nullptr;  // its entries stay unused in their slab
}

void LineIndex::FreeSlab::operator()(uint32_t* entries) const {
  std::free(entries);
}

uint32_t* LineIndex::TakeNarrowBlock() {
  if (slabs_.empty() || slabs_.back().used == slabs_.back().blocks) {
    Slab slab;
    slab.blocks = slabs_.empty() ? 1 : std::min(2 * slabs_.back().blocks, kMostSlabBlocks);
    const size_t bytes = size_t{slab.blocks} * kBlockLines * sizeof(uint32_t);
    // Each size is a power of two; a slab of 2 MiB lies on a 2 MiB boundary.
    slab.entries.reset(
        static_cast<uint32_t*>(std::aligned_alloc(std::min(bytes, kLargePage), bytes)));
    if (!slab.entries) console::RaiseError(console::kOutOfMemory);
    if (bytes == kLargePage) ::madvise(slab.entries.get(), bytes, MADV_HUGEPAGE);
    slabs_.push_back(std::move(slab));
  }
  Slab& slab = slabs_.back();
  return slab.entries.get() + size_t{slab.used++} * kBlockLines;
}

size_t LineIndex::MemoryBytes() const {
  size_t bytes = blocks_.capacity() * sizeof(Block) + slabs_.capacity() * sizeof(Slab);
  for (const Slab& slab : slabs_) bytes += size_t{slab.blocks} * kBlockLines * sizeof(uint32_t);
  for (const Block& block : blocks_)
    if (block.wide) bytes += kBlockLines * sizeof(int64_t);
  return bytes;
}

void LineIndex::Clear() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  slabs_.clear();
  slabs_.shrink_to_fit();
  count_ = 0;
  fill_ = nullptr;
  room_ = 0;
  base_ = 0;
}

}  // namespace viewer
