// The line index's blocks: taken one at a time as lines come in, each a fixed
// 4096 entries, so the index never holds more than one block it does not use.
#include "viewer/line_index.h"

#include <new>

#include "console/error.h"

namespace viewer {

namespace {

template <class T>
std::unique_ptr<T[]> TakeEntries(uint32_t count) {
  std::unique_ptr<T[]> entries(new (std::nothrow) T[count]);
  if (!entries) console::RaiseError(console::kOutOfMemory);
  return entries;
}

}  // namespace

void LineIndex::Add(int64_t position) {
  const uint32_t i = static_cast<uint32_t>(count_);
  const uint32_t j = i & (kBlockLines - 1);
  if (j == 0) {
    Block block;
    block.base = position;
    block.narrow = TakeEntries<uint32_t>(kBlockLines);
    blocks_.push_back(std::move(block));
  }
  Block& block = blocks_.back();
  const int64_t distance = position - block.base;
  if (!block.wide && distance > int64_t{std::numeric_limits<uint32_t>::max()}) Widen(block, j);
  if (block.wide) {
    block.wide[j] = position;
  } else {
    block.narrow[j] = static_cast<uint32_t>(distance);
  }
  ++count_;
}

void LineIndex::Widen(Block& block, uint32_t filled) {
  block.wide = TakeEntries<int64_t>(kBlockLines);
  for (uint32_t k = 0; k < filled; ++k) block.wide[k] = block.base + block.narrow[k];
  block.narrow.reset();
}

size_t LineIndex::MemoryBytes() const {
  size_t bytes = blocks_.capacity() * sizeof(Block);
  for (const Block& block : blocks_)
    bytes += block.wide ? kBlockLines * sizeof(int64_t) : kBlockLines * sizeof(uint32_t);
  return bytes;
}

void LineIndex::Clear() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  count_ = 0;
}

}  // namespace viewer
