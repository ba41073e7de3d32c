// Reading a paged document (and any file of text lines): where the data ends,
// text lines, the document title item. One line reader serves the page scan,
// the extraction and the viewer; it reads the file layer's large blocks and
// holds only the line being read.
#pragma once

#include <cstdint>

#include "console/screen.h"

namespace document {

// The character codes that matter in a document.
inline constexpr char kLF = 10;         // a line feed: after a CR, part of the line end
inline constexpr char kFormFeed = 12;   // first in a line, starts a page
inline constexpr char kCR = 13;         // a carriage return: ends a line
inline constexpr char kEndOfData = 26;  // the data ends at the first one

// True when the next character of the open file is the end of the data: the
// physical end of the file or a code 26.
bool AtEndOfData(int file);

// Reads the next text line into `line` (its old content replaced). Returns the
// number of bytes the line took in the file, line end and dropped codes 0
// included, so that the position of the next line is known exactly.
int64_t ReadTextLine(int file, console::Text& line);

// Passes over the next text line by the same rules without keeping it (for a
// reading that needs only where lines start, or which lines matter). Returns
// the bytes the line took in the file; `characters`, when given, receives
// the length the line would have had.
int64_t SkipTextLine(int file, int64_t* characters = nullptr);

// Reads the document title item from the start of the file. Returns the number
// of characters it consumed, its line end not counted. "Input past end of
// file" when there is no data before the end.
int64_t ReadTitleItem(int file, console::Text& title);

}  // namespace document
