// What a cell of the screen shows, apart from the screen itself: the glyph
// tables and the document's characters speak of it too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace console {

// A cell's character: 0-255 a code page 437 code; from kBeyondCodePage on a
// character of a UTF-8 text that the code page lacks, kBeyondCodePage plus
// its code point (above every code point, so the two ranges never meet); the
// right half of a wide character (kContinuation, the cell after its own); or
// a grapheme cluster of two or more characters (kClusterBase plus its number
// in the screen's ClusterTable).
using CellCharacter = uint32_t;
inline constexpr CellCharacter kBeyondCodePage = 0x200000;
inline constexpr CellCharacter kContinuation = 0x3FFFFF;
inline constexpr CellCharacter kClusterBase = 0x400000;
inline constexpr uint32_t kMostClusters = 0xFFFFFF - kClusterBase + 1;

// Anything but a code: a character beyond the code page, a continuation or a cluster.
constexpr bool IsBeyondCodePage(CellCharacter c) {
  return c >= kBeyondCodePage;
}
// One character beyond the code page, whose code point CodePointOf gives.
constexpr bool IsOneCharacterBeyond(CellCharacter c) {
  return c >= kBeyondCodePage && c < kContinuation;
}
constexpr char32_t CodePointOf(CellCharacter c) {
  return static_cast<char32_t>(c - kBeyondCodePage);
}
constexpr bool IsCluster(CellCharacter c) {
  return c >= kClusterBase;
}

// The clusters of two or more characters that cells show (a letter and its
// combining marks, an emoji sequence), each kept once under a number of its
// own. A number is never given to another cluster, so a cell copied (a saved
// row, the renderer's record of what the terminal shows, a copy of the
// screen) keeps meaning its cluster.
class ClusterTable {
 public:
  // How many clusters it keeps; the cell of a new one after that is its first character's.
  static constexpr size_t kCapacity = 1 << 16;

  // The cell of a cluster, given its characters (two or more).
  CellCharacter CellOf(std::u32string_view characters);
  // The characters of a cluster's cell; empty for any other cell.
  std::u32string_view CharactersOf(CellCharacter cell) const;
  size_t Size() const { return clusters_.size(); }

 private:
  // Each apart, so that it keeps its place as others are added; nothing is
  // taken from memory before the first.
  std::vector<std::unique_ptr<const std::u32string>> clusters_;
  std::unordered_map<std::u32string_view, uint32_t> numbers_;
};

}  // namespace console
