// How a line shows in the viewer, the one place that counts its columns: a
// code of an 8-bit line takes one, a cluster of a UTF-8 line its columns
// (document/utf8.h: two for a wide character), and a tab widens to blanks
// up to the next of columns 9, 17, 25, ... of the line. The window of a
// row, the search and the highlight all count this way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "document/text_search.h"
#include "document/text_space.h"
#include "document/utf8.h"

namespace viewer {

inline constexpr int kTabWidth = 8;

// Copies the codes an 8-bit line shows at columns first to first + width - 1
// (the line's first column is 1) to out, blanks after the line's end.
// Returns how many of them belong to the line; the others are those blanks.
size_t ShownSpan(std::string_view line, int64_t first, char* out, size_t width);

// The same for a line of UTF-8 text: the cells of its clusters (a wide
// character's two), blanks after the line's end. A wide character cut by
// either edge of the window shows as kStandInCode in the column it has in it.
size_t ShownCells(std::string_view line, int64_t first, console::CellCharacter* out, size_t width,
                  console::ClusterTable& clusters);

// The columns a line takes as it shows (from column 1 to its last).
int64_t ShownColumns(std::string_view line, document::Encoding encoding);

// A line's units as a search compares them (a code, a cluster, a blank of a
// tab): each one's key, and the column it begins in; columns.back() is the
// column after the last unit.
struct SearchedLine {
  std::u32string keys;
  std::vector<int64_t> columns;
  // The columns a match of `units` units at unit `at` takes: [first, last].
  int64_t FirstColumn(size_t at) const { return columns[at]; }
  int64_t LastColumn(size_t at, size_t units) const { return columns[at + units] - 1; }
};

// The units of a line, read as the search text's encoding says, that reach
// into columns from to `to`.
inline constexpr int64_t kLineEnd = std::numeric_limits<int64_t>::max();
void SearchUnits(std::string_view line, const document::SearchText& text, int64_t from, int64_t to,
                 SearchedLine& out);
// All of them, within the space for texts (a failure names the file the line is from).
void ShowLine(std::string_view line, const document::SearchText& text, SearchedLine& out,
              const document::TextSpace& texts, std::string_view fileName);

}  // namespace viewer
