// A line as it shows: an 8-bit line's stretches between tabs are copied
// whole, a UTF-8 line's clusters laid out one by one, and each tab moves the
// column on to the next tab stop.
#include "viewer/shown_line.h"

#include <algorithm>
#include <cstring>

#include "console/glyphs.h"
#include "document/text_space.h"
#include "document/utf8.h"

namespace viewer {

namespace {

// The column after a tab at `column`.
int64_t NextTabStop(int64_t column) {
  return (column - 1) / kTabWidth * kTabWidth + kTabWidth + 1;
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

size_t ShownCells(std::string_view line, int64_t first, console::CellCharacter* out, size_t width,
                  console::ClusterTable& clusters) {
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
      out[column - first] = document::CellOf(p + i, c, clusters);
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

namespace {

// Each unit of the line in turn with its key and the column it begins in,
// up to the one that begins past `to`: each(key, column, columns).
template <class Each>
void ForEachUnit(std::string_view line, const document::SearchText& text, int64_t to, Each each) {
  const bool utf8 = text.TextEncoding() == document::Encoding::kUtf8;
  int64_t column = 1;
  for (size_t i = 0; i < line.size() && column <= to;) {
    if (line[i] == '\t') {
      const int64_t stop = NextTabStop(column);
      for (; column < stop && column <= to; ++column) each(text.KeyOfCode(' '), column, 1);
      column = stop;
      ++i;
    } else if (!utf8) {
      each(text.KeyOfCode(uint8_t(line[i])), column, 1);
      ++column;
      ++i;
    } else {
      const document::Cluster c = document::NextCluster(line.data() + i, line.size() - i);
      each(text.KeyOf(line.data() + i, c), column, c.columns);
      column += c.columns;
      i += c.length;
    }
  }
}

}  // namespace

void SearchUnits(std::string_view line, const document::SearchText& text, int64_t from, int64_t to,
                 SearchedLine& out) {
  out.keys.clear();
  out.columns.clear();
  int64_t after = from;
  ForEachUnit(line, text, to, [&](document::SearchKey key, int64_t column, int columns) {
    if (column + columns - 1 < from) return;
    out.keys.push_back(key);
    out.columns.push_back(column);
    after = column + columns;
  });
  out.columns.push_back(after);
}

void ShowLine(std::string_view line, const document::SearchText& text, SearchedLine& out,
              const document::TextSpace& texts, std::string_view fileName) {
  size_t units = 0;  // counted before the memory is taken
  ForEachUnit(line, text, kLineEnd, [&](document::SearchKey, int64_t, int) { ++units; });
  texts.Check(units * (sizeof(document::SearchKey) + sizeof(int64_t)), fileName);
  out.keys.reserve(units);
  out.columns.reserve(units + 1);
  SearchUnits(line, text, 1, kLineEnd, out);
}

}  // namespace viewer
