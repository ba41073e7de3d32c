// UTF-8 for the targets that read a document as UTF-8: a text made from the
// fuzzer's bytes that stays valid UTF-8 but for a few stray bytes, and a plain
// reading of UTF-8 of the targets' own (characters, their cells, a line laid
// out as the viewer shows it), to hold the reader's against.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "console/glyphs.h"
#include "console/screen.h"
#include "document/utf8.h"

namespace fuzz {

// Appends a code point's UTF-8 bytes; a surrogate comes out as the three
// bytes of its form, which no valid text holds.
inline void EncodeUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A UTF-8 text from the fuzzer's bytes, read byte by byte, b with the bytes
// n and m after it (0 past the end):
//   below 0x80      b itself (line ends, tabs, codes 0 and 26 too)
//   0x80-0x9F n     the glyph of code n: ASCII, a picture, a letter, a line
//   0xA0-0xBF n     a character of two bytes, U+0080 to U+07FF
//   0xC0-0xEF n m   a character of three bytes, U+0800 to U+FFFF (a
//                   surrogate's three bytes are stray ones)
//   0xF0-0xFB n m   a character of four bytes, U+10000 to U+10FFFF
//   0xFC-0xFF n     the byte n | 0x80 alone: a lead without the bytes it
//                   needs, or a continuation without its lead
// Written into `text` (what it held goes).
inline void Utf8TextOf(std::string_view bytes, std::string& text) {
  text.clear();
  size_t i = 0;
  auto next = [&] { return i < bytes.size() ? static_cast<uint8_t>(bytes[i++]) : uint8_t{0}; };
  while (i < bytes.size()) {
    const uint8_t b = next();
    if (b < 0x80) {
      text += static_cast<char>(b);
    } else if (b < 0xA0) {
      EncodeUtf8(console::kGlyphs[next()], text);
    } else if (b < 0xC0) {
      EncodeUtf8(0x80 + ((char32_t(b & 0x1F) << 6 | (next() & 0x3F)) % 0x780), text);
    } else if (b < 0xF0) {
      const char32_t c = char32_t(next()) << 8 | next();
      EncodeUtf8(c < 0x800 ? c | 0x800 : c, text);
    } else if (b < 0xFC) {
      const uint32_t high = uint32_t(b - 0xF0) << 16;
      const uint32_t low = uint32_t(next()) << 8;
      EncodeUtf8(0x10000 + (high | low | next()) % 0x100000, text);
    } else {
      text += static_cast<char>(next() | 0x80);
    }
  }
}
inline std::string Utf8TextOf(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  Utf8TextOf(bytes, text);
  return text;
}

// One character of a UTF-8 text as the reader takes it: a valid sequence (in
// its shortest form, no surrogate, nothing above U+10FFFF) is its character;
// any other byte is a stray one, a character of its own.
struct Character {
  char32_t codePoint;  // a stray byte: the byte
  uint32_t length;
  bool stray;
};

inline Character DecodeOne(const char* p, size_t n) {
  const uint8_t b = static_cast<uint8_t>(p[0]);
  const Character stray{b, 1, b >= 0x80};
  if (b < 0x80) return stray;
  uint32_t length;
  char32_t least;
  char32_t c;
  if (b >= 0xC0 && b < 0xE0) {
    length = 2, least = 0x80, c = b & 0x1F;
  } else if (b >= 0xE0 && b < 0xF0) {
    length = 3, least = 0x800, c = b & 0x0F;
  } else if (b >= 0xF0 && b < 0xF8) {
    length = 4, least = 0x10000, c = b & 0x07;
  } else {
    return stray;
  }
  if (n < length) return stray;
  for (uint32_t k = 1; k < length; ++k) {
    const uint8_t continuation = static_cast<uint8_t>(p[k]);
    if ((continuation & 0xC0) != 0x80) return stray;
    c = c << 6 | (continuation & 0x3F);
  }
  if (c < least || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return stray;
  return {c, length, false};
}

// The cell that shows a character: the code whose glyph it is (ASCII as
// itself), else kBeyondCodePage and the code point.
inline console::CellCharacter CellOf(char32_t c) {
  if (c < 0x80) return c;
  static const auto kCodes = [] {
    std::array<std::pair<char32_t, uint8_t>, 256> codes{};
    size_t n = 0;
    for (int code = 1; code < 256; ++code)
      if (console::kGlyphs[code] >= 0x80) codes[n++] = {console::kGlyphs[code], uint8_t(code)};
    std::sort(codes.begin(), codes.begin() + n);
    return std::pair(codes, n);
  }();
  const auto& [codes, n] = kCodes;
  const auto it = std::lower_bound(codes.begin(), codes.begin() + n, std::pair(c, uint8_t{0}));
  if (it != codes.begin() + n && it->first == c) return it->second;
  return console::kBeyondCodePage + c;
}

// A stray byte as a search text is matched against a line: a value that no
// typed code and no character's cell equals.
constexpr char32_t kStrayMark = 0x80000000;

// Appends a line as the viewer shows it, a cell a character from column 1
// on: each byte of a code page 437 line a character, each character of a
// UTF-8 one (a stray byte shows its own code); a tab blanks up to the next of
// columns 9, 17, 25, ... To `match` the same, but a stray byte as kStrayMark
// plus the byte (nullptr: not wanted).
inline void LayOut(std::string_view line, document::Encoding encoding, std::u32string& shown,
                   std::u32string* match = nullptr) {
  const size_t start = shown.size();
  const bool utf8 = encoding == document::Encoding::kUtf8;
  for (size_t i = 0; i < line.size();) {
    if (line[i] == '\t') {
      const size_t stop = start + (shown.size() - start) / 8 * 8 + 8;
      shown.resize(stop, U' ');
      if (match != nullptr) match->resize(stop, U' ');
      ++i;
      continue;
    }
    if (!utf8) {
      shown += static_cast<uint8_t>(line[i++]);
      if (match != nullptr) match->push_back(shown.back());
      continue;
    }
    const Character c = DecodeOne(line.data() + i, line.size() - i);
    shown += c.stray ? c.codePoint : CellOf(c.codePoint);
    if (match != nullptr) match->push_back(c.stray ? kStrayMark + c.codePoint : shown.back());
    i += c.length;
  }
}

// A text's characters as their cells, as the reader writes a title: no code
// acts, nothing widens; at most `most` of them, written into `cells`.
inline void CellsOf(std::string_view text, document::Encoding encoding, size_t most,
                    std::u32string& cells) {
  cells.clear();
  for (size_t i = 0; i < text.size() && cells.size() < most;) {
    if (encoding == document::Encoding::kCodePage437) {
      cells += static_cast<uint8_t>(text[i++]);
      continue;
    }
    const Character c = DecodeOne(text.data() + i, text.size() - i);
    cells += c.stray ? c.codePoint : CellOf(c.codePoint);
    i += c.length;
  }
}
inline std::u32string CellsOf(std::string_view text, document::Encoding encoding, size_t most) {
  std::u32string cells;
  CellsOf(text, encoding, most, cells);
  return cells;
}

}  // namespace fuzz
