// UTF-8 for the targets that read a document as UTF-8: a text made from the
// fuzzer's bytes that stays valid UTF-8 but for a few stray bytes, with the
// characters the Unicode rules treat apart among them (combining marks,
// joiners, wide characters, flags, jamo, letters whose cases differ in
// length), and a plain reading of its own to hold the reader's against: the
// characters, their clusters and columns by utf8proc's rules asked here
// directly, their cells, a line laid out as the viewer shows it, and its
// units as a search compares them.
#pragma once

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "console/glyphs.h"
#include "console/screen.h"
#include "document/utf8.h"
#include "fuzz_support.h"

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

// Characters the rules treat apart: combining marks, a joiner, a variation
// selector, a skin tone, regional indicators, Hangul jamo and a syllable,
// Thai marks, wide characters, a prepended sign, a zero-width space, and
// letters whose cases have other lengths or fold apart (the Kelvin sign,
// the long s, Ɐ and ɐ, ẞ and ß, İ and ı, Σ σ ς, Ö ö).
inline constexpr char32_t kNotable[] = {
    0x0301, 0x0308, 0x0345,  0x200D,  0xFE0F, 0x1F3FD, 0x1F1E9, 0x1F1EA, 0x1100, 0x1161, 0x11A8,
    0xAC00, 0x4E2D, 0x1F600, 0x1F468, 0x2764, 0x0E01,  0x0E31,  0x0E48,  0x0600, 0x200B, 0x212A,
    0x017F, 0x2C6F, 0x0250,  0x1E9E,  0x00DF, 0x0130,  0x0131,  0x03A3,  0x03C3, 0x03C2, 0x00D6,
    0x00F6, 0xFF21, 0x3000,  'e',     'k',    's',     'i',     'K',     'S'};

// A UTF-8 text from the fuzzer's bytes, read byte by byte, b with the bytes
// n and m after it (0 past the end):
//   below 0x80      b itself (line ends, tabs, codes 0 and 26 too)
//   0x80-0x9F n     the glyph of code n: ASCII, a picture, a letter, a line
//   0xA0-0xA7 n     a character of kNotable
//   0xA8-0xBF n     a character of two bytes, U+0080 to U+07FF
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
    } else if (b < 0xA8) {
      EncodeUtf8(kNotable[next() % std::size(kNotable)], text);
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

// --- The rules, from utf8proc.

// A unit a text shows as: a cluster of a UTF-8 text (a character and those
// the grapheme rules join to it; a stray byte or a control code alone), or a
// code of an 8-bit one; in its columns (two for a wide first character).
struct Unit {
  size_t offset;
  size_t length;
  std::u32string characters;  // a stray byte: the byte
  bool stray;
  int columns;
};

inline bool IsControlCode(char32_t c) {
  return c < 0x20 || c == 0x7F;
}

// What the library says of printable ASCII, asked once and then taken as
// known, so that a text of ASCII costs no call a character: a break between
// any two such characters, one column each, and case as A to Z and a to z.
inline bool AsciiAsTheLibrarySays() {
  for (char32_t a = 0x20; a < 0x7F; ++a) {
    const auto lower = char32_t(utf8proc_tolower(utf8proc_toupper(utf8proc_int32_t(a))));
    if (utf8proc_charwidth(utf8proc_int32_t(a)) != 1 ||
        lower != (a >= 'A' && a <= 'Z' ? a + ('a' - 'A') : a))
      return false;
    for (char32_t b = 0x20; b < 0x7F; ++b) {
      int32_t state = 0;
      if (!utf8proc_grapheme_break_stateful(utf8proc_int32_t(a), utf8proc_int32_t(b), &state))
        return false;
    }
  }
  return true;
}
inline void RequireAsciiAsTheLibrarySays() {
  static const bool holds = AsciiAsTheLibrarySays();
  Require(holds, "printable ASCII is not as the library says");
}
inline bool IsPrintableAscii(char32_t c) {
  return c >= 0x20 && c < 0x7F;
}

// Empties a vector kept from call to call for its room when the call that
// filled it returns, so that what its elements took (a cluster's characters)
// is given back within the input that took it: libFuzzer runs an input that
// ends with more taken than given back again, with a leak check of the whole
// heap.
template <class T>
class EmptiedOnReturn {
 public:
  explicit EmptiedOnReturn(std::vector<T>& kept) : kept_(kept) {}
  ~EmptiedOnReturn() { kept_.clear(); }
  EmptiedOnReturn(const EmptiedOnReturn&) = delete;
  EmptiedOnReturn& operator=(const EmptiedOnReturn&) = delete;

 private:
  std::vector<T>& kept_;
};

// The units of a text, into `units`.
inline void UnitsOf(std::string_view text, document::Encoding encoding, std::vector<Unit>& units) {
  units.clear();
  if (encoding == document::Encoding::kCodePage437) {
    for (size_t i = 0; i < text.size(); ++i)
      units.push_back({i, 1, std::u32string(1, static_cast<uint8_t>(text[i])), false, 1});
    return;
  }
  RequireAsciiAsTheLibrarySays();
  bool joinable = false;  // whether the unit at the back may take the next character
  char32_t before = 0;
  int32_t state = 0;
  for (size_t i = 0; i < text.size();) {
    const Character c = DecodeOne(text.data() + i, text.size() - i);
    const bool alone = c.stray || IsControlCode(c.codePoint);
    const bool asciiPair = IsPrintableAscii(before) && IsPrintableAscii(c.codePoint);
    if (joinable && !alone && !asciiPair &&
        !utf8proc_grapheme_break_stateful(before, c.codePoint, &state)) {
      units.back().length += c.length;
      units.back().characters += c.codePoint;
    } else {
      state = 0;
      const int columns = !c.stray && !IsPrintableAscii(c.codePoint) &&
                                  utf8proc_charwidth(utf8proc_int32_t(c.codePoint)) == 2
                              ? 2
                              : 1;
      units.push_back({i, c.length, std::u32string(1, c.codePoint), c.stray, columns});
    }
    joinable = !alone;
    before = c.codePoint;
    i += c.length;
  }
}

// The cell that shows a unit; the table gives one of more characters its cell.
inline console::CellCharacter CellOfUnit(const Unit& unit, document::Encoding encoding,
                                         console::ClusterTable& clusters) {
  if (encoding == document::Encoding::kCodePage437 || unit.stray) return unit.characters[0];
  if (unit.characters.size() == 1) return CellOf(unit.characters[0]);
  return clusters.CellOf(unit.characters);
}

// Case, by the library's mappings: two characters are the same letter in
// another case when their upper case's lower case is the same; the Turkic
// İ and ı stay apart from i. A capital is a capital or title-case letter, or
// a character whose lower case is another (not the squared capitals 🄰 on,
// symbols whose only case is their own).
inline char32_t CaseFolded(char32_t c) {
  RequireAsciiAsTheLibrarySays();
  if (IsPrintableAscii(c)) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  if (c == 0x130 || c == 0x131) return c;
  return char32_t(utf8proc_tolower(utf8proc_toupper(utf8proc_int32_t(c))));
}
inline bool IsCapitalLetter(char32_t c) {
  const utf8proc_category_t category = utf8proc_category(utf8proc_int32_t(c));
  return category == UTF8PROC_CATEGORY_LU || category == UTF8PROC_CATEGORY_LT ||
         utf8proc_tolower(utf8proc_int32_t(c)) != utf8proc_int32_t(c);
}

// A code of an 8-bit text as a character: its glyph, but for the pictures
// of the control codes, which have no case.
inline char32_t CharacterOfCode(char32_t code) {
  return code >= 32 && code != 127 ? console::kGlyphs[code] : 0xF0000 + code;
}

// The cells a text shows: a cell a code, or each unit's cell, a wide one
// followed by kContinuation; its units that fit in `most` columns.
inline void CellsOf(const std::vector<Unit>& units, document::Encoding encoding, size_t most,
                    console::ClusterTable& clusters, std::u32string& cells) {
  cells.clear();
  for (const Unit& unit : units) {
    if (cells.size() + size_t(unit.columns) > most) break;
    cells += CellOfUnit(unit, encoding, clusters);
    if (unit.columns == 2) cells += console::kContinuation;
  }
}
inline void CellsOf(std::string_view text, document::Encoding encoding, size_t most,
                    console::ClusterTable& clusters, std::u32string& cells) {
  static std::vector<Unit> units;
  const EmptiedOnReturn emptied(units);
  UnitsOf(text, encoding, units);
  CellsOf(units, encoding, most, clusters, cells);
}
inline std::u32string CellsOf(std::string_view text, document::Encoding encoding, size_t most,
                              console::ClusterTable& clusters) {
  std::u32string cells;
  CellsOf(text, encoding, most, clusters, cells);
  return cells;
}

// A line as the search compares it: each unit's key (one a unit: its
// character, or for a cluster of more than one its number among those the
// keys give), and the column it begins in; a tab's blanks are units of
// their own. One set of keys for the exact comparison, one for the folded.
class UnitKeys {
 public:
  explicit UnitKeys(bool folded) : folded_(folded) {
    for (char32_t code = 0; code < codeKeys_.size(); ++code) codeKeys_[code] = CodeKey(code);
  }
  char32_t KeyOf(const Unit& unit, document::Encoding encoding) {
    if (unit.stray) return kStrayKey + unit.characters[0];
    if (encoding == document::Encoding::kCodePage437) return KeyOfCode(unit.characters[0]);
    if (unit.characters.size() == 1)
      return folded_ ? CaseFolded(unit.characters[0]) : unit.characters[0];
    return KeyOfCluster(unit);
  }
  char32_t KeyOfCode(char32_t code) const {
    return code < codeKeys_.size() ? codeKeys_[code] : CodeKey(code);
  }
  void Clear() { clusters_.clear(); }

 private:
  static constexpr char32_t kStrayKey = 0x80000000;
  static constexpr char32_t kClusterKeys = 0x90000000;
  // Apart, so that a unit of one character takes no frame for the copy.
  [[gnu::noinline]] char32_t KeyOfCluster(const Unit& unit) {
    std::u32string compared = unit.characters;
    if (folded_)
      for (char32_t& c : compared) c = CaseFolded(c);
    if (compared.size() == 1) return compared[0];
    const auto [it, added] = clusters_.emplace(compared, kClusterKeys + clusters_.size());
    return it->second;
  }
  char32_t CodeKey(char32_t code) const {
    if (!folded_) return code;
    const char32_t c = CharacterOfCode(code);
    const char32_t folded = CaseFolded(c);
    if (folded == c) return code;
    const console::CellCharacter cell = CellOf(folded);
    return cell < 256 && CharacterOfCode(cell) == folded ? cell : code;
  }
  bool folded_;
  std::array<char32_t, 256> codeKeys_;  // the key of each code of an 8-bit text, read once
  std::unordered_map<std::u32string, char32_t> clusters_;
};

// Whether a text has a capital, read as its encoding says.
inline bool HasCapital(const std::vector<Unit>& units, document::Encoding encoding) {
  for (const Unit& unit : units)
    for (char32_t c : unit.characters)
      if (!unit.stray &&
          IsCapitalLetter(encoding == document::Encoding::kCodePage437 ? CharacterOfCode(c) : c))
        return true;
  return false;
}
inline bool HasCapital(std::string_view text, document::Encoding encoding) {
  static std::vector<Unit> units;
  const EmptiedOnReturn emptied(units);
  UnitsOf(text, encoding, units);
  return HasCapital(units, encoding);
}

// A line laid out as the viewer shows it, appended to what the structure
// holds: its cells column by column (a wide unit's two), a tab blanking up
// to the next of columns 9, 17, 25, ...; and with `keys`, its units' keys
// (exact and folded) and first columns, each line's list ending in the
// column after its last unit.
struct LaidOut {
  std::u32string cells;
  std::u32string exact, folded;  // the units' keys
  std::vector<int64_t> columns;  // each unit's first column, then one past the line
};
// `units` are the line's (the text's, for UTF-8; an 8-bit line is read from `line`).
inline void LayOut(std::string_view line, const std::vector<Unit>* units,
                   document::Encoding encoding, console::ClusterTable& clusters, LaidOut& out,
                   UnitKeys* exact, UnitKeys* folded) {
  const size_t start = out.cells.size();
  auto unit = [&](char32_t exactKey, char32_t foldedKey) {
    if (exact == nullptr) return;
    out.exact += exactKey;
    out.folded += foldedKey;
    out.columns.push_back(int64_t(out.cells.size() - start) + 1);
  };
  auto tab = [&] {
    const size_t stop = start + (out.cells.size() - start) / 8 * 8 + 8;
    while (out.cells.size() < stop) {
      if (exact != nullptr) unit(exact->KeyOfCode(' '), folded->KeyOfCode(' '));
      out.cells += U' ';
    }
  };
  if (encoding == document::Encoding::kCodePage437) {
    // A unit a code: its cell is the code, its keys the code's.
    for (const char byte : line) {
      const char32_t code = static_cast<uint8_t>(byte);
      if (code == '\t') {
        tab();
        continue;
      }
      if (exact != nullptr) unit(exact->KeyOfCode(code), folded->KeyOfCode(code));
      out.cells += code;
    }
  } else {
    for (const Unit& u : *units) {
      if (u.characters == U"\t" && !u.stray) {
        tab();
        continue;
      }
      if (exact != nullptr) unit(exact->KeyOf(u, encoding), folded->KeyOf(u, encoding));
      out.cells += CellOfUnit(u, encoding, clusters);
      if (u.columns == 2) out.cells += console::kContinuation;
    }
  }
  if (exact != nullptr) out.columns.push_back(int64_t(out.cells.size() - start) + 1);
}
inline void LayOut(std::string_view line, document::Encoding encoding,
                   console::ClusterTable& clusters, LaidOut& out, UnitKeys* exact = nullptr,
                   UnitKeys* folded = nullptr) {
  static std::vector<Unit> units;
  const EmptiedOnReturn emptied(units);
  if (encoding == document::Encoding::kUtf8) UnitsOf(line, encoding, units);
  LayOut(line, &units, encoding, clusters, out, exact, folded);
}

// The `width` cells of a line's cells from column `first` on, as a window
// shows them: blanks after the line's end, and a wide character cut by
// either edge the stand-in in the column it has in the window.
inline void Window(std::u32string_view line, int64_t first, size_t width, std::u32string& out) {
  out.resize(width);
  const size_t from = std::min(size_t(first - 1), line.size());
  const size_t shown = std::min(width, line.size() - from);
  char32_t* row = out.data();
  std::copy_n(line.data() + from, shown, row);
  // The blanks by doubling block copies: a store a cell is checked a cell at a time.
  if (shown < width) row[shown] = U' ';
  for (size_t done = 1; shown + done < width; done *= 2)
    std::copy_n(row + shown, std::min(done, width - shown - done), row + shown + done);
  if (out[0] == console::kContinuation) out[0] = console::kStandInCode;
  const size_t last = size_t(first - 1) + width - 1;
  if (last + 1 < line.size() && line[last + 1] == console::kContinuation)
    out[width - 1] = console::kStandInCode;
}

}  // namespace fuzz
