// How a line shows in the viewer, the one place that counts its columns: a
// code of an 8-bit line takes one, a cluster of a UTF-8 line its columns
// (document/utf8.h: two for a wide character), and a tab widens to blanks
// up to the next of columns 9, 17, 25, ... of the line. The window of a
// row, the search and the highlight all count this way.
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

// The whole line as it shows: a text like any the reader holds, within the
// space for texts (a failure names the file the line is from).
void ShowLine(std::string_view line, base::Text& shown, const document::TextSpace& texts,
              std::string_view fileName);

// The same for a line of UTF-8 text: the cells of its clusters (a wide
// character's two), blanks after the line's end. A wide character cut by
// either edge of the window shows as kStandInCode in the column it has in
// it. Or, to match a search text against, with each byte that is not UTF-8
// as its document::StrayByte. ShowLine is for matching.
size_t ShownCells(std::string_view line, int64_t first, console::CellCharacter* out, size_t width,
                  console::ClusterTable& clusters, bool strayBytesApart = false);
void ShowLine(std::string_view line, std::vector<console::CellCharacter>& shown,
              const document::TextSpace& texts, std::string_view fileName);

// The columns a line takes as it shows (from column 1 to its last).
int64_t ShownColumns(std::string_view line, document::Encoding encoding);

}  // namespace viewer
