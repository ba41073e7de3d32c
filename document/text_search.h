// Finding a text: the search text with its case rule, matched against a shown
// line or a title, and a vectorised scan that finds, in a stretch of a file's
// raw bytes, the few places where a closer look could find the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/text.h"
#include "console/cell.h"
#include "document/simd.h"
#include "document/utf8.h"

namespace document {

// A text to find, typed as code page 437 codes (every code one character),
// in a document read as `encoding`: it stands in the document's bytes as
// those codes or as their UTF-8. One without capitals (A to Z) matches
// without regard to case; one with a capital matches exactly.
class SearchText {
 public:
  explicit SearchText(std::string_view typed, Encoding encoding = Encoding::kCodePage437);

  // As typed, for messages; its length in characters.
  const base::Text& Characters() const { return typed_; }
  size_t Length() const { return typed_.size(); }
  // As it stands in the document's bytes, and their number.
  const base::Text& Bytes() const { return bytes_; }
  size_t Size() const { return bytes_.size(); }
  bool IgnoresCase() const { return ignoresCase_; }

  // Whether the text's bytes stand at p (Size() bytes from p).
  bool MatchesAt(const char* p) const;
  // Where the text's bytes first stand in `in` at or after `from`; npos when they do not.
  size_t Find(std::string_view in, size_t from = 0) const;
  // The same in a UTF-8 text's cells (document/utf8.h), where the typed codes stand as themselves.
  size_t Find(std::span<const console::CellCharacter> in, size_t from = 0) const;

 private:
  base::Text typed_;
  base::Text bytes_;
  base::Text lower_;  // the bytes with A to Z as a to z, for comparing without regard to case
  bool ignoresCase_;
};

// The scan of raw bytes for a search text. A line shows its bytes one for
// one, except that a tab widens to blanks and a code 0 is not shown at all,
// so the text's part without blanks (its longest, the anchor) stands in the
// bytes of every line that shows the text, unless a code 0 interrupts it (a
// text of blanks only is its own anchor, unless a tab shows some of them). A
// candidate is a place where the text would begin if two of the anchor's
// rarest characters stand at their places, or the place of a code 0 (for a
// text of blanks only: of any code up to 9, the tab's); the scan finds them
// a vector at a time, and the caller takes the closer look.
class TextScan {
 public:
  // The instruction sets the scan is built for; it uses the best the
  // processor has, unless told which (any one it has).
  static constexpr simd::InstructionSet kSets[] = {
      simd::InstructionSet::kPortable, simd::InstructionSet::kSse2, simd::InstructionSet::kAvx2};
  static simd::InstructionSet BestSet();

  explicit TextScan(const SearchText& text);
  TextScan(const SearchText& text, simd::InstructionSet set);

  // In p[0, size): the first candidate offset s in [from, to), or npos. A
  // candidate for the anchor has its whole anchor inside p[0, size).
  size_t Next(const char* p, size_t size, size_t from, size_t to) const;
  // The last candidate offset in [from, to), or npos.
  size_t Previous(const char* p, size_t size, size_t from, size_t to) const;

  // Where the anchor stands in the text, and its length.
  size_t AnchorOffset() const { return anchorOffset_; }
  size_t AnchorSize() const { return anchorSize_; }

  // The byte compared at offset `delta` from a candidate, and how: the byte
  // with `orMask` added must equal `value` (orMask 0x20 folds a letter's case).
  struct Probe {
    uint8_t value;
    uint8_t orMask;
    size_t delta;
  };
  // What the scan compares: offset k is a candidate where both probes hold
  // at k + their deltas, or where the byte at k is at most `low` (0, or a
  // tab's 9); every byte the probes compare lies below k + anchorEnd.
  struct Probes {
    Probe first;
    Probe second;
    uint8_t low;
    size_t anchorEnd;
  };
  using Kernel = size_t (*)(bool forward, const char* p, size_t size, size_t from, size_t to,
                            const Probes& probes);

 private:
  Probes probes_{};
  Kernel kernel_;
  size_t anchorOffset_ = 0;
  size_t anchorSize_ = 0;
};

}  // namespace document
