// The line index's blocks: taken one at a time as lines come in, each a fixed
// 4096 entries, from slabs of 1, 2, 4 ... 128 blocks, then 248 (2 MiB) each;
// a block turns to wider entries when its lines need them.
#include "viewer/line_index.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "base/error.h"

namespace viewer {

namespace {

constexpr int64_t kMostDistance = std::numeric_limits<uint32_t>::max();
constexpr size_t kLargePage = size_t{2} << 20;
constexpr size_t kSlabAlignment = 64;

template <class T>
std::unique_ptr<T[]> TakeEntries(uint32_t count) {
  std::unique_ptr<T[]> entries(new (std::nothrow) T[count]);
  if (!entries) base::RaiseError(base::kOutOfMemory);
  return entries;
}

}  // namespace

void LineIndex::AddBeyondGroup(int64_t position) {
  const uint32_t j = static_cast<uint32_t>(count_) & (kBlockLines - 1);
  if (j == 0) {
    Block block;
    block.base = position;
    TakeNearBlock(block);
    blocks_.push_back(std::move(block));
  }
  Block& block = blocks_.back();
  const int64_t distance = position - block.base;
  groupLeft_ = 0;
  if (block.near) {
    if (j % kGroupLines == 0 && distance <= kMostDistance) {
      // A new group: its first line is 0 from itself.
      block.groups[j >> kGroupShift] = static_cast<uint32_t>(distance);
      block.near[j] = 0;
      fill_ = block.near + j + 1;
      groupLeft_ = kGroupLines - 1;
      groupStart_ = position;
      ++count_;
      return;
    }
    if (distance <= kMostDistance) {
      ToNarrow(block, j);
    } else {
      ToWide(block, j);
    }
  }
  if (!block.wide && distance > kMostDistance) ToWide(block, j);
  if (block.wide) {
    block.wide[j] = position;
  } else {
    block.narrow[j] = static_cast<uint32_t>(distance);
  }
  ++count_;
}

void LineIndex::AddRun(int64_t first, const uint32_t* offsets, size_t n) {
  auto positionOf = [&](size_t k) { return k == 0 ? first : first + int64_t{offsets[k - 1]}; };
  size_t k = 0;
  while (k < n) {
    // The lines that the open group still takes are entered as distances
    // from its first line, all in one loop (the sums are taken modulo 2^32:
    // each is a distance below 64 KiB).
    const size_t m = std::min<size_t>(groupLeft_, n - k);
    if (m == 0 || positionOf(k + m - 1) - groupStart_ > kMostNear) {
      Add(positionOf(k));
      ++k;
      continue;
    }
    const uint32_t distance = static_cast<uint32_t>(first - groupStart_);
    size_t j = 0;
    if (k == 0) fill_[j++] = static_cast<uint16_t>(distance);
    for (; j < m; ++j) fill_[j] = static_cast<uint16_t>(distance + offsets[k + j - 1]);
    fill_ += m;
    groupLeft_ -= static_cast<uint32_t>(m);
    count_ += static_cast<int32_t>(m);
    k += m;
  }
}

void LineIndex::ToNarrow(Block& block, uint32_t filled) {
  block.narrow = TakeEntries<uint32_t>(kBlockLines);
  for (uint32_t k = 0; k < filled; ++k)
    block.narrow[k] = block.groups[k >> kGroupShift] + block.near[k];
  block.near = nullptr;  // its entries stay unused in their slab
  block.groups = nullptr;
}

void LineIndex::ToWide(Block& block, uint32_t filled) {
  block.wide = TakeEntries<int64_t>(kBlockLines);
  for (uint32_t k = 0; k < filled; ++k) {
    block.wide[k] =
        block.base + (block.near ? int64_t{block.groups[k >> kGroupShift]} + block.near[k]
                                 : int64_t{block.narrow[k]});
  }
  block.near = nullptr;
  block.groups = nullptr;
  block.narrow.reset();
}

void LineIndex::FreeSlab::operator()(unsigned char* bytes) const {
  std::free(bytes);
}

namespace {

constexpr size_t kNearBlockBytes =
    (size_t{1} << 12) * sizeof(uint16_t) + ((size_t{1} << 12) >> 6) * sizeof(uint32_t);
constexpr uint32_t kMostSlabBlocks = kLargePage / kNearBlockBytes;
static_assert(kNearBlockBytes % kSlabAlignment == 0);

}  // namespace

void LineIndex::TakeNearBlock(Block& block) {
  if (slabs_.empty() || slabs_.back().used == slabs_.back().blocks) {
    Slab slab;
    slab.blocks = slabs_.empty() ? 1 : std::min(2 * slabs_.back().blocks, kMostSlabBlocks);
    // The largest slab is a whole large page, on a boundary of its size.
    const bool large = slab.blocks == kMostSlabBlocks;
    const size_t bytes = large ? kLargePage : size_t{slab.blocks} * kNearBlockBytes;
    slab.bytes.reset(static_cast<unsigned char*>(
        std::aligned_alloc(large ? kLargePage : kSlabAlignment, bytes)));
    if (!slab.bytes) base::RaiseError(base::kOutOfMemory);
    if (large) ::madvise(slab.bytes.get(), bytes, MADV_HUGEPAGE);
    slabs_.push_back(std::move(slab));
  }
  Slab& slab = slabs_.back();
  unsigned char* bytes = slab.bytes.get() + size_t{slab.used++} * kNearBlockBytes;
  block.near = reinterpret_cast<uint16_t*>(bytes);
  block.groups = reinterpret_cast<uint32_t*>(bytes + kBlockLines * sizeof(uint16_t));
}

size_t LineIndex::MemoryBytes() const {
  size_t bytes = blocks_.capacity() * sizeof(Block) + slabs_.capacity() * sizeof(Slab);
  for (const Slab& slab : slabs_)
    bytes += slab.blocks == kMostSlabBlocks ? kLargePage : size_t{slab.blocks} * kNearBlockBytes;
  for (const Block& block : blocks_) {
    if (block.narrow) bytes += kBlockLines * sizeof(uint32_t);
    if (block.wide) bytes += kBlockLines * sizeof(int64_t);
  }
  return bytes;
}

void LineIndex::Clear() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  slabs_.clear();
  slabs_.shrink_to_fit();
  count_ = 0;
  fill_ = nullptr;
  groupLeft_ = 0;
  groupStart_ = 0;
}

void LineIndex::KeepFirst(int32_t lines) {
  if (lines >= count_) return;
  count_ = std::max<int32_t>(lines, 0);
  blocks_.resize((static_cast<uint32_t>(count_) + kBlockLines - 1) >> kBlockShift);
  // No group stays open: the next entry goes in as AddBeyondGroup finds the block.
  fill_ = nullptr;
  groupLeft_ = 0;
}

}  // namespace viewer
