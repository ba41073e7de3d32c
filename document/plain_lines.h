// Plain lines taken in bulk. Where a stretch of a file is made of lines that
// end in CR LF (by the LF rule, in LF) and hold nothing the line reader
// treats specially, those lines are found by a vectorised search over the
// block read ahead, thousands at a time, instead of one call of the line
// reader each: the page scan, the extraction and the viewer's indexing pass
// take such runs and leave every other line to the line reader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document/line_reader.h"
#include "document/simd.h"

namespace document {

struct PlainLineLimits {
  size_t lines = SIZE_MAX;       // at most this many lines
  size_t characters = SIZE_MAX;  // no line longer than this, its line end not counted
  size_t bytes = SIZE_MAX;       // at most this many bytes in all, line ends included
  bool beforeFormFeed = false;   // stop before a line that begins with a form feed
};

// Takes the plain lines at the start of what the file layer has read ahead
// for `file` (base::Buffered), as many as the limits allow, and returns
// how many it took. A plain line lies wholly in that block, holds no code 0
// and no code 26, and by the file's line rule (LineEndsOf) either ends in CR
// LF and has no LF right before its CR (kCr), or ends in LF and holds no CR
// (kLf): of such a line ReadTextLine and SkipTextLine take exactly its
// characters and its line end, and so does this; `characters` does not count
// the line end either. When `ends` is given (with room for limits.lines
// entries, any of which may be written), ends[i] receives the offset just past
// line i's LF, counted from the start of the run; the run's bytes stay where
// Buffered showed them until the file layer reads again.
size_t TakePlainLines(LineReader& reader, const PlainLineLimits& limits, uint32_t* ends = nullptr);

// The instruction sets the search is built for; it uses the best the
// processor has, unless told which (any one it has).
inline constexpr simd::InstructionSet kPlainLineSets[] = {
    simd::InstructionSet::kPortable, simd::InstructionSet::kSse2, simd::InstructionSet::kAvx2};
size_t TakePlainLines(LineReader& reader, const PlainLineLimits& limits, uint32_t* ends,
                      simd::InstructionSet set);

}  // namespace document
