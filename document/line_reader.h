// Reading a paged document (and any file of text lines): where the data ends,
// text lines, the document title item, and which line end a file is read by.
// One line reader serves the page scan, the extraction and the viewer; it
// reads the file layer's large blocks and holds only the line being read.
#pragma once

#include <cstdint>

#include "base/text.h"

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

// Every file is read by kCr until told otherwise, and should be told kCr
// again before it is closed (the next file opened under the number is then
// read by kCr, as the viewer's files are). Setting the rule forgets a CR met.
void SetLineEnds(int file, LineEnds ends);
LineEnds LineEndsOf(int file);

// Whether reading the file by kLf has met a CR (the title item, a line read or
// passed over; plain-line runs stop before a line that holds one). The file
// is then no LF document: its reading starts over from its first byte by kCr.
bool MetCarriageReturn(int file);

// The rule the first block of a file just opened points to: kCr when a CR
// comes in it before the end of the data, kLf otherwise. With a file longer
// than the block, kLf holds only until a CR is met.
LineEnds LineEndsOfFirstBlock(int file);

// True when the next character of the open file is the end of the data: the
// physical end of the file or a code 26.
bool AtEndOfData(int file);

// Reads the next text line into `line` (its old content replaced), by the
// file's line rule. Returns the number of bytes the line took in the file,
// line end and dropped codes 0 included, so that the position of the next
// line is known exactly.
int64_t ReadTextLine(int file, base::Text& line);

// Passes over the next text line by the same rules without keeping it (for a
// reading that needs only where lines start, or which lines matter). Returns
// the bytes the line took in the file; `characters`, when given, receives
// the length the line would have had.
int64_t SkipTextLine(int file, int64_t* characters = nullptr);

// Passes over the byte-order mark a UTF-8 document may begin with, when the
// file's next bytes are the mark: done before the title item is read, so that
// the item reads as in the same document without it (a quoted title keeps its
// commas). Returns whether the mark was there.
bool SkipByteOrderMark(int file);

// Reads the document title item from the start of the file. Returns the number
// of characters it consumed, its line end not counted. "Input past end of
// file" when there is no data before the end. By kLf the item is read as in
// the same file with CR LF: a quoted title holds CR LF for each LF in it (and
// counts both), a plain title ends at a LF as at CR LF.
int64_t ReadTitleItem(int file, base::Text& title);

}  // namespace document
