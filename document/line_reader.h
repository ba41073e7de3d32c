// Reading a paged document (and any file of text lines): where the data ends,
// text lines, the document title item, and which line end a file is read by.
// One line reader serves the page scan, the extraction and the viewer; it
// owns the file it reads, reads its large blocks and holds only the line
// being read.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "base/files.h"
#include "base/text.h"
#include "document/text_space.h"

namespace document {

// The character codes that matter in a document.
inline constexpr char kLF = 10;         // a line feed: after a CR, part of the line end
inline constexpr char kFormFeed = 12;   // first in a line, starts a page
inline constexpr char kCR = 13;         // a carriage return: ends a line
inline constexpr char kEndOfData = 26;  // the data ends at the first one

// The line rule a file is read by.
enum class LineEnds : uint8_t {
  // A CR, or CR and LF, ends a line; a lone LF is a character of its line.
  kCr,
  // For a file that holds no CR before the end of its data: every LF ends a
  // line, read as if it were CR LF (a CR is a character, and is noted).
  kLf,
};

// One file of text lines being read, by its line rule. The texts it builds
// (a line, a title) are checked against the space for texts it is handed,
// and a fault its data holds names its file.
class LineReader {
 public:
  LineReader(base::File file, const TextSpace& texts, LineEnds ends = LineEnds::kCr)
      : file_(std::move(file)), texts_(&texts), ends_(ends) {}

  base::File& File() { return file_; }
  const base::File& File() const { return file_; }
  const TextSpace& Texts() const { return *texts_; }

  LineEnds Rule() const { return ends_; }
  // Setting the rule forgets a CR met.
  void SetRule(LineEnds ends) {
    ends_ = ends;
    metCr_ = false;
  }
  // Whether reading by kLf has met a CR (the title item, a line read or
  // passed over; plain-line runs stop before a line that holds one). The
  // file is then no LF document: its reading starts over from its first byte
  // by kCr.
  bool MetCarriageReturn() const { return metCr_; }

  // The rule the first block of a file just opened points to: kCr when a CR
  // comes in it before the end of the data, kLf otherwise. With a file longer
  // than the block, kLf holds only until a CR is met.
  LineEnds LineEndsOfFirstBlock();

  // True when the next character is the end of the data: the physical end of
  // the file or a code 26.
  bool AtEndOfData() {
    const std::string_view block = file_.Buffered();
    return block.empty() || block[0] == kEndOfData;
  }

  // Reads the next text line into `line` (its old content replaced), by the
  // line rule. Returns the number of bytes the line took in the file, line
  // end and dropped codes 0 included, so that the position of the next line
  // is known exactly.
  int64_t ReadTextLine(base::Text& line);

  // Passes over the next text line by the same rules without keeping it (for
  // a reading that needs only where lines start, or which lines matter).
  // Returns the bytes the line took in the file; `characters`, when given,
  // receives the length the line would have had.
  int64_t SkipTextLine(int64_t* characters = nullptr);

  // Passes over the byte-order mark a UTF-8 document may begin with, when the
  // next bytes are the mark: done before the title item is read, so that the
  // item reads as in the same document without it (a quoted title keeps its
  // commas). Returns whether the mark was there.
  bool SkipByteOrderMark();

  // Reads the document title item from the start of the file. Returns the
  // number of characters it consumed, its line end not counted. "Input past
  // end of file" when there is no data before the end. By kLf the item is
  // read as in the same file with CR LF: a quoted title holds CR LF for each
  // LF in it (and counts both), a plain title ends at a LF as at CR LF.
  int64_t ReadTitleItem(base::Text& title);

 private:
  base::File file_;
  const TextSpace* texts_;
  LineEnds ends_;
  bool metCr_ = false;
};

}  // namespace document
