// The space for texts: one bound on all the texts the reader holds at once
// (the title table, the document title, the line being read), checked before
// the memory is taken, so that a file of one endless line stops with "Out of
// string space" instead of exhausting the machine.
#pragma once

#include <cstddef>
#include <source_location>

namespace document {

inline constexpr size_t kTextSpace = size_t{256} << 20;

// Takes `bytes` for a text held until released (a page title, the document title).
void HoldText(size_t bytes, std::source_location where = std::source_location::current());
void ReleaseText(size_t bytes);

// Checks that a text being built may grow to `size` bytes beside the texts
// held; raises "Out of string space" otherwise. Nothing is taken.
void CheckTextSize(size_t size, std::source_location where = std::source_location::current());

// The bytes held at present, and the bytes a text being built may still take.
size_t TextSpaceHeld();
size_t TextSpaceRoom();

}  // namespace document
