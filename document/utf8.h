// UTF-8 text: how a document's bytes are read as characters, the check that
// tells a UTF-8 document from an 8-bit one, and the counting, cutting and
// encoding of a document's texts in characters. Bytes are never converted:
// the line reader, the extract and the line index keep them as they are;
// only what shows and what counts is read this way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "base/text.h"
#include "console/cell.h"
#include "document/simd.h"

namespace document {

// How a document's text is read: each byte one character of code page 437,
// or UTF-8. A document is a UTF-8 one when its data holds more valid
// sequences of two or more bytes than bytes that are not UTF-8 (Utf8Check);
// the extract of a UTF-8 document is read as UTF-8 too.
enum class Encoding : uint8_t { kCodePage437, kUtf8 };

// The byte-order mark a UTF-8 document may begin with.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// One character of a UTF-8 text: the cell that shows it (console::
// CellCharacterOf) and the bytes it takes. A byte that does not begin a
// valid sequence is a character of its own, shown as its code page 437 glyph,
// so that a text that is not valid UTF-8 still shows one cell a byte.
struct Utf8Character {
  console::CellCharacter cell;
  uint32_t length;
};
// p[0, n) with n at least 1.
Utf8Character DecodeUtf8(const char* p, size_t n);

// A byte that does not begin a valid sequence, as a character: U+DC80 to
// U+DCFF, lone surrogates that no valid text holds, so that nothing typed
// matches it (a typed é is the character é, not the byte 0x82 whose glyph
// looks like it).
constexpr char32_t StrayCharacter(uint8_t byte) {
  return 0xDC00 + byte;
}
constexpr bool IsStray(char32_t c) {
  return c >= StrayCharacter(0x80) && c <= StrayCharacter(0xFF);
}
// One character's code point (a stray byte's StrayCharacter) and its bytes.
struct Decoded {
  char32_t character;
  uint32_t length;
};
Decoded DecodeCharacter(const char* p, size_t n);

// A grapheme cluster of a UTF-8 text, the unit it shows as: a character and
// the characters that join it (combining marks, the rest of an emoji
// sequence, a Hangul syllable's jamo), by the Unicode rules. A byte that is
// not UTF-8 and a control character are each a cluster of their own. It
// takes the columns of its first character: two for a wide one, else one
// (one that takes none of its own, alone, still shows in one).
struct Cluster {
  char32_t first;       // its first character (a stray byte: its StrayCharacter)
  uint32_t length;      // its bytes
  uint32_t characters;  // how many characters it has
  uint8_t columns;
};
// The cluster at the start of p[0, n), n at least 1.
Cluster NextCluster(const char* p, size_t n);
// The cell that shows the cluster at p: its first character's (a stray
// byte's, its own code), or, for one of more characters, the table's.
console::CellCharacter CellOf(const char* p, const Cluster& cluster,
                              console::ClusterTable& clusters);

// The columns a text takes: a byte each, or its clusters' columns.
size_t ColumnCount(std::string_view text, Encoding encoding);
// The text's whole clusters that fit in `columns` columns (all of it when it
// takes fewer): a cut never splits a cluster or a wide character.
std::string_view FirstColumns(std::string_view text, size_t columns, Encoding encoding);
// The cells that show a text: a code a byte, or each cluster's cell, a wide
// one's followed by kContinuation.
void CellsOf(std::string_view text, Encoding encoding, console::ClusterTable& clusters,
             std::vector<console::CellCharacter>& cells);

// The check that finds a UTF-8 document while the page scan reads it: every
// byte read is fed to it, in pieces of any size, and the verdict comes after
// the last. A document is read as UTF-8 when its valid sequences of two to
// four bytes outnumber its bytes that are not UTF-8 (each such byte then
// shows as its code page 437 glyph): one Latin-1 page among UTF-8 text
// does not turn the document to code page 437. Vectorised (64 bytes at a
// time; runs of ASCII pass at once, the other bytes are checked by a table
// lookup on each byte's nibbles and its predecessors', after Keiser and
// Lemire, 32 or 64 bytes a step, the leads counted as they go); from the
// first piece that is not valid UTF-8 on, the bytes from 0x80 on are read
// one at a time, each sequence and each stray byte counted.
class Utf8Check {
 public:
  // How the bytes are looked at, by the instruction set: a byte at a time,
  // but for the bytes below 0x80, which a mask of each window passes over
  // (portable: eight bytes a word; SSE2: 16 a vector), or by the tables, 32
  // (AVX2) or 64 (AVX-512 with VBMI) at a time, until a byte is not UTF-8.
  using Way = simd::InstructionSet;
  // The best way this processor has.
  static Way BestWay();

  explicit Utf8Check(Way way = BestWay());

  void Feed(std::string_view bytes);
  // Whether the valid sequences of two or more bytes fed outnumber the bytes
  // that are not UTF-8. Once, after the last Feed.
  bool Finish();
  // What was counted (after Finish: all of it). A byte that does not begin
  // a valid sequence is a stray one, as DecodeUtf8 reads it; so is each of
  // a sequence cut short, the lead and the continuations before the cut.
  uint64_t Sequences() const { return sequences_; }
  uint64_t StrayBytes() const { return strayBytes_; }

 private:
  static constexpr size_t kWindow = 64;

  // Each build looks at whole windows, n a multiple of kWindow.
  using Windows = void (Utf8Check::*)(const unsigned char* p, size_t n);
  static const simd::Build<Windows> kBuilds[];
  void WindowsPortable(const unsigned char* p, size_t n);
  void WindowsSse2(const unsigned char* p, size_t n);
  void WindowsAvx2(const unsigned char* p, size_t n);
  void WindowsAvx512(const unsigned char* p, size_t n);
  // The two ways of looking, over a vector type V (document/vectors.h);
  // the tables' way goes on reading by the masks of `Reading`.
  template <class V>
  void ReadBytes(const unsigned char* p, size_t n);
  template <class V, class Reading>
  void CheckVectors(const unsigned char* p, size_t n);
  // From checking by the tables to reading a byte at a time: the sequence
  // the valid bytes before ended inside, if any, taken up where it stands.
  void TakeUpOpenSequence(const unsigned char* lastThree);

  Windows windows_;
  bool reading_ = false;  // the tables' way has met a byte that is not UTF-8
  uint64_t sequences_ = 0;
  uint64_t strayBytes_ = 0;
  // A byte at a time: where the sequence in progress stands (what it still
  // needs), as the machine of utf8.cpp has it, 0 between characters; and
  // how many of its bytes have come.
  uint8_t state_ = 0;
  uint8_t taken_ = 0;
  // By the tables: the vector before (its last bytes begin sequences that go
  // on in the next), where its bytes begin sequences that need a continuation
  // two places on, and whether it ends inside a sequence.
  alignas(64) unsigned char previous_[kWindow] = {};
  alignas(64) unsigned char previousLeads_[kWindow] = {};
  bool incomplete_ = false;
  // Bytes of a window not yet whole.
  unsigned char staged_[kWindow] = {};
  size_t stagedCount_ = 0;
};

// Shows the check every byte consumed from the open file from now on, until
// it is closed (base::File::Watch).
void WatchForUtf8(base::File& file, Utf8Check& check);

}  // namespace document
