// A line as it shows: the stretches between tabs are copied whole, and each
// tab moves the position on to the next tab stop.
#include "viewer/shown_line.h"

#include <algorithm>
#include <cstring>

#include "console/glyphs.h"
#include "document/text_space.h"
#include "document/utf8.h"

namespace viewer {

namespace {

// The position after a tab at `position`.
int64_t NextTabStop(int64_t position) {
  return (position - 1) / kTabWidth * kTabWidth + kTabWidth + 1;
}

}  // namespace

size_t ShownSpan(std::string_view line, int64_t first, char* out, size_t width) {
  std::memset(out, ' ', width);
  const int64_t last = first + int64_t(width) - 1;
  const char* p = line.data();
  const size_t n = line.size();
  size_t i = 0;
  int64_t position = 1;  // the shown position of p[i]
  while (i < n && position <= last) {
    const void* tab = std::memchr(p + i, '\t', n - i);
    const size_t spanEnd = tab ? size_t(static_cast<const char*>(tab) - p) : n;
    // p[i, spanEnd) takes the positions from `position` on.
    const int64_t spanLast = position + int64_t(spanEnd - i) - 1;
    const int64_t from = std::max(position, first);
    const int64_t to = std::min(spanLast, last);
    if (from <= to)
      std::memcpy(out + (from - first), p + i + (from - position), size_t(to - from + 1));
    position = spanLast + 1;
    i = spanEnd;
    if (tab) {
      position = NextTabStop(position);
      ++i;
    }
  }
  // `position` is now past the last one filled (or past the window).
  return size_t(std::clamp<int64_t>(position - first, 0, int64_t(width)));
}

void ShowLine(std::string_view line, base::Text& shown, const document::TextSpace& texts,
              std::string_view fileName) {
  int64_t length = 0;
  for (char c : line) length = c == '\t' ? NextTabStop(length + 1) - 1 : length + 1;
  texts.Check(size_t(length), fileName);
  shown.clear();
  shown.reserve(size_t(length));
  for (char c : line) {
    if (c == '\t') {
      shown.resize(size_t(NextTabStop(int64_t(shown.size()) + 1) - 1), ' ');
    } else {
      shown += c;
    }
  }
}

size_t ShownCells(std::string_view line, int64_t first, console::CellCharacter* out, size_t width,
                  console::ClusterTable& clusters, bool strayBytesApart) {
  // Blanks by doubling copies: a few block copies instead of a store a cell.
  if (width > 0) out[0] = ' ';
  for (size_t done = 1; done < width; done *= 2)
    std::memcpy(out + done, out, std::min(done, width - done) * sizeof *out);
  const int64_t last = first + int64_t(width) - 1;
  const char* p = line.data();
  const size_t n = line.size();
  size_t i = 0;
  int64_t column = 1;  // the column the cluster at p[i] begins in
  while (i < n && column <= last) {
    if (p[i] == '\t') {
      column = NextTabStop(column);
      ++i;
      continue;
    }
    const document::Cluster c = document::NextCluster(p + i, n - i);
    const int64_t end = column + c.columns - 1;
    if (column >= first && end <= last) {
      out[column - first] = strayBytesApart && document::IsStray(c.first)
                                ? document::StrayByte(uint8_t(p[i]))
                                : document::CellOf(p + i, c, clusters);
      if (c.columns == 2) out[column - first + 1] = console::kContinuation;
    } else if (end >= first) {
      out[std::max(column, first) - first] = console::kStandInCode;  // cut by an edge
    }
    column = end + 1;
    i += c.length;
  }
  return size_t(std::clamp<int64_t>(column - first, 0, int64_t(width)));
}

int64_t ShownColumns(std::string_view line, document::Encoding encoding) {
  int64_t column = 1;  // the column after what is shown so far
  for (size_t i = 0; i < line.size();) {
    if (line[i] == '\t') {
      column = NextTabStop(column);
      ++i;
    } else if (encoding == document::Encoding::kCodePage437) {
      ++column;
      ++i;
    } else {
      const document::Cluster c = document::NextCluster(line.data() + i, line.size() - i);
      column += c.columns;
      i += c.length;
    }
  }
  return column - 1;
}

void ShowLine(std::string_view line, std::vector<console::CellCharacter>& shown,
              const document::TextSpace& texts, std::string_view fileName) {
  shown.clear();
  size_t characters = 0;  // the shown length, counted before the memory is taken
  for (size_t i = 0; i < line.size();) {
    if (line[i] == '\t') {
      characters = size_t(NextTabStop(int64_t(characters) + 1) - 1);
      ++i;
    } else {
      ++characters;
      i += document::DecodeUtf8(line.data() + i, line.size() - i).length;
    }
  }
  texts.Check(characters * sizeof(console::CellCharacter), fileName);
  shown.reserve(characters);
  for (size_t i = 0; i < line.size();) {
    if (line[i] == '\t') {
      shown.resize(size_t(NextTabStop(int64_t(shown.size()) + 1) - 1), ' ');
      ++i;
    } else {
      const document::Utf8Character c = document::DecodeUtf8(line.data() + i, line.size() - i);
      const uint8_t b = static_cast<uint8_t>(line[i]);
      shown.push_back(c.length == 1 && b >= 0x80 ? document::StrayByte(b) : c.cell);
      i += c.length;
    }
  }
}

}  // namespace viewer
