// The cluster table: a cluster's characters kept once, found again by them.
#include "console/cell.h"

#include "console/glyphs.h"

namespace console {

CellCharacter ClusterTable::CellOf(std::u32string_view characters) {
  if (const auto found = numbers_.find(characters); found != numbers_.end())
    return kClusterBase + found->second;
  // Checked after the lookup, so a full table still finds the clusters it holds.
  if (clusters_.size() >= kCapacity) return CellCharacterOf(characters.front());
  const uint32_t number = static_cast<uint32_t>(clusters_.size());
  const std::u32string& kept =
      *clusters_.emplace_back(std::make_unique<const std::u32string>(characters));
  // The key is a view, so it must look into the stored string; the caller's characters may be gone
  // by the next lookup.
  numbers_.emplace(kept, number);
  return kClusterBase + number;
}

std::u32string_view ClusterTable::CharactersOf(CellCharacter cell) const {
  // With three clusters kept, 0x400002 gives the third and 0x400003 an empty view.
  if (!IsCluster(cell) || cell - kClusterBase >= clusters_.size()) return {};
  return *clusters_[cell - kClusterBase];
}

}  // namespace console
