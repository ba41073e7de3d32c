// A line as it shows: the stretches between tabs are copied whole, and each
// tab moves the position on to the next tab stop.
#include "viewer/shown_line.h"

#include <algorithm>
#include <cstring>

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

int64_t ShownWidth(std::string_view line, document::Encoding encoding) {
  int64_t width = 0;
  for (size_t i = 0; i < line.size();) {
    if (line[i] == '\t') {
      width = NextTabStop(width + 1) - 1;
      ++i;
    } else {
      ++width;
      i += encoding == document::Encoding::kUtf8
               ? document::DecodeUtf8(line.data() + i, line.size() - i).length
               : 1;
    }
  }
  return width;
}

void ShowLine(std::string_view line, base::Text& shown, const document::TextSpace& texts,
              std::string_view fileName) {
  const int64_t length = ShownWidth(line, document::Encoding::kCodePage437);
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
                  bool strayBytesApart) {
  // Blanks by doubling copies: a few block copies instead of a store a cell.
  if (width > 0) out[0] = ' ';
  for (size_t done = 1; done < width; done *= 2)
    std::memcpy(out + done, out, std::min(done, width - done) * sizeof *out);
  const int64_t last = first + int64_t(width) - 1;
  const char* p = line.data();
  const size_t n = line.size();
  size_t i = 0;
  int64_t position = 1;  // the shown position of the character at p[i]
  while (i < n && position <= last) {
    const uint8_t b = static_cast<uint8_t>(p[i]);
    if (b == '\t') {
      position = NextTabStop(position);
      ++i;
      continue;
    }
    console::CellCharacter cell = b;
    size_t length = 1;
    if (b >= 0x80) {
      const document::Utf8Character c = document::DecodeUtf8(p + i, n - i);
      cell = c.length == 1 && strayBytesApart ? document::StrayByte(b) : c.cell;
      length = c.length;
    }
    if (position >= first) out[position - first] = cell;
    ++position;
    i += length;
  }
  return size_t(std::clamp<int64_t>(position - first, 0, int64_t(width)));
}

void ShowLine(std::string_view line, std::vector<console::CellCharacter>& shown,
              const document::TextSpace& texts, std::string_view fileName) {
  shown.clear();
  // The shown length, counted before the memory is taken.
  const size_t characters = size_t(ShownWidth(line, document::Encoding::kUtf8));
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
