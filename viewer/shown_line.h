// How a line shows in the viewer, the one place that counts its columns: one
// code is one character (in a UTF-8 text, one character of document/utf8.h),
// except that a tab widens to blanks up to the next of positions 9, 17, 25,
// ... of the line. The window of a row, the search and the highlight all
// count this way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "document/text_space.h"
#include "document/utf8.h"

namespace viewer {

inline constexpr int kTabWidth = 8;

// Copies the characters the line shows at positions first to
// first + width - 1 (the line's first character is at position 1) to out,
// blanks after the line's end. Returns how many of them belong to the line;
// the others are those blanks.
size_t ShownSpan(std::string_view line, int64_t first, char* out, size_t width);

// The columns the whole line takes as it shows, read as `encoding` says.
int64_t ShownWidth(std::string_view line, document::Encoding encoding);

// The whole line as it shows: a text like any the reader holds, within the
// space for texts (a failure names the file the line is from).
void ShowLine(std::string_view line, base::Text& shown, const document::TextSpace& texts,
              std::string_view fileName);

// The same for a line of UTF-8 text: the cells of its characters, or, to
// match a search text against, with each byte that is not UTF-8 as its
// document::StrayByte. ShowLine is for matching.
size_t ShownCells(std::string_view line, int64_t first, console::CellCharacter* out, size_t width,
                  bool strayBytesApart = false);
void ShowLine(std::string_view line, std::vector<console::CellCharacter>& shown,
              const document::TextSpace& texts, std::string_view fileName);

}  // namespace viewer
