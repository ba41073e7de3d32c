// Finding a text: the search text with its case rule, matched against a shown
// line or a title unit for unit, and a vectorised scan that finds, in a
// stretch of a file's raw bytes, the few places where a closer look could
// find the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "document/simd.h"
#include "document/utf8.h"

namespace document {

// The most bytes a search text takes (the prompts take no more).
inline constexpr size_t kMostSearchBytes = 256;

// A unit of a shown text as a search compares it: its character (folded when
// case does not count), or for a cluster of more than one character the
// place of the same cluster among the search text's, or kNoKey.
using SearchKey = char32_t;
inline constexpr SearchKey kNoKey = 0xFFFFFFFF;

// A text to find, as it stands in a document read as `encoding` (a code page
// 437 code a byte, or UTF-8). It matches a shown text unit for unit: a code,
// or a cluster (document/utf8.h), each compared by its characters, so a
// match never begins or ends inside a cluster. One without capitals (a
// letter whose small form is another: A, Ö, Σ, Д, in an 8-bit text the
// code page's letters by their glyphs) matches without regard to case, by
// simple case folding; one with a capital matches exactly.
class SearchText {
 public:
  explicit SearchText(std::string_view text, Encoding encoding = Encoding::kCodePage437);

  // As given, for messages and for the scan; its bytes.
  const base::Text& Bytes() const { return bytes_; }
  size_t Size() const { return bytes_.size(); }
  Encoding TextEncoding() const { return encoding_; }
  bool IgnoresCase() const { return ignoresCase_; }
  // Its units' keys, and their number.
  std::u32string_view Keys() const { return keys_; }
  size_t Units() const { return keys_.size(); }

  // The key of a code of an 8-bit text, and of the cluster at p of a UTF-8 one.
  SearchKey KeyOfCode(uint8_t code) const;
  SearchKey KeyOf(const char* p, const Cluster& cluster) const;
  // Where its keys first stand in `keys` at or after unit `from`; npos when they do not.
  size_t Find(std::u32string_view keys, size_t from = 0) const;
  // Whether a text shows it, where no code widens (a title).
  bool IsIn(std::string_view text) const;

  // How each of its bytes stands in the bytes of a text it matches, for the
  // scan: with `orMask` added, such a byte equals `value`, where the
  // character it belongs to has the same number of bytes in every case it
  // matches (`fixed`; Ɐ and ɐ do not, K and the Kelvin sign do not). A
  // blank stands as itself.
  struct ByteRule {
    uint8_t value;
    uint8_t orMask;
    bool fixed;
    // The first byte of a character: with this mask added the first byte
    // of any case of it equals `value` (the same mask where fixed).
    uint8_t leadMask;
  };
  std::span<const ByteRule> Rules() const { return rules_; }
  bool EveryCharacterFixed() const { return allFixed_; }
  // Whether Size() bytes at p meet every byte's rule (when all are fixed:
  // the text may stand there).
  bool MatchesAt(const char* p) const;

 private:
  // A cluster of more than one character, apart so that the one-character
  // case, which nearly every unit is, takes no room for the characters.
  [[gnu::noinline]] SearchKey KeyOfCluster(const char* p, const Cluster& cluster) const;
  void ReadUnits();
  void MakeRules();

  base::Text bytes_;
  Encoding encoding_;
  bool ignoresCase_ = true;
  std::u32string keys_;
  std::vector<std::u32string> clusters_;  // its clusters of more than one character, as compared
  size_t longestCluster_ = 0;             // the characters of the longest of them
  std::vector<ByteRule> rules_;
  bool allFixed_ = true;
};

// The scan of raw bytes for a search text. A line shows its bytes one for
// one, except that a tab widens to blanks and a code 0 is not shown at all,
// so the text's longest part without blanks whose characters have a fixed
// length in every case (the anchor) stands in the bytes of every line that
// shows the text, unless a code 0 interrupts it (a text of blanks only is
// its own anchor, unless a tab shows some of them). A candidate is a place
// where the whole anchor begins by its rules, or the place of a code 0 (for
// a text of blanks only: of any code up to 9, the tab's); the scan finds the
// places where three of the anchor's rarest bytes stand a vector at a time and
// compares the rest of the anchor there, and the caller takes the closer
// look at the candidates. A text none of whose
// characters has a fixed length has the first byte of its first character
// that is not a blank as its anchor, by that byte's lead mask.
class TextScan {
 public:
  // The instruction sets the scan is built for; it uses the best the
  // processor has, unless told which (any one it has).
  static constexpr simd::InstructionSet kSets[] = {
      simd::InstructionSet::kPortable, simd::InstructionSet::kSse2, simd::InstructionSet::kAvx2};
  static simd::InstructionSet BestSet();

  explicit TextScan(const SearchText& text);
  TextScan(const SearchText& text, simd::InstructionSet set);

  // In p[0, size): the first candidate offset s in [from, to), or npos: the
  // anchor's first byte would stand at s. A candidate for the anchor has
  // its whole anchor inside p[0, size).
  size_t Next(const char* p, size_t size, size_t from, size_t to) const;
  // The last candidate offset in [from, to), or npos.
  size_t Previous(const char* p, size_t size, size_t from, size_t to) const;

  // Where the anchor stands in the text's bytes, and its length.
  size_t AnchorOffset() const { return anchorOffset_; }
  size_t AnchorSize() const { return anchorSize_; }
  // The anchor's bytes' rules, and whether the bytes at p meet them.
  std::span<const SearchText::ByteRule> Anchor() const { return anchor_; }
  bool AnchorAt(const char* p) const;

  // The byte compared at offset `delta` from a candidate, and how: the byte
  // with `orMask` added must equal `value` (orMask 0x20 folds a letter's case).
  struct Probe {
    uint8_t value;
    uint8_t orMask;
    size_t delta;
  };
  // What the scan compares: offset k may be a candidate where the probes
  // hold at k + their deltas, and is one where the byte at k is at most
  // `low` (0, or a tab's 9); every byte the probes compare lies below
  // k + anchorEnd.
  struct Probes {
    Probe first;
    Probe second;
    Probe third;  // the second again where the anchor has fewer than three bytes
    uint8_t low;
    size_t anchorEnd;
  };
  using Kernel = size_t (*)(bool forward, const char* p, size_t size, size_t from, size_t to,
                            const Probes& probes, const SearchText::ByteRule* anchor);

 private:
  Probes probes_{};
  Kernel kernel_;
  std::vector<SearchText::ByteRule> anchor_;
  size_t anchorOffset_ = 0;
  size_t anchorSize_ = 0;
};

}  // namespace document
