// Fuzz target: UTF-8 text, against a plain decoder written here a byte at a
// time (strict UTF-8: no overlong form, no surrogate, nothing above U+10FFFF,
// no sequence cut short; every other byte a character of its own) and the
// plain reading of fuzz/utf8_text.h, which asks utf8proc for the Unicode
// rules itself.
//
// - The check that tells a UTF-8 document from an 8-bit one counts what the
//   plain decoder counts (the valid sequences of two or more bytes, the
//   stray bytes) and gives its verdict (more of the first) in every way the
//   processor has: fed the document whole, and in pieces cut at random
//   (where a window of the check ends, just past a lead byte, anywhere)
//   after as much ASCII as moves the document k bytes before a window's end
//   or its first lead byte to a window's last byte; and fed through the
//   file layer's watch in the way the options pick, the file consumed in
//   pieces of random sizes or read as the page scan reads it (title item,
//   runs of plain lines, lines), with the file layer's first block ending k
//   bytes into the document when it is padded.
// - Each line (the document cut at its CRs) decodes to the plain decoder's
//   characters (DecodeUtf8, DecodeCharacter at each of them) and to the plain
//   reading's clusters and columns (NextCluster); ColumnCount, FirstColumns
//   at any count (the title cuts of the viewer and the picker among them),
//   CellsOf, ShownCells at any first column and width (tabs to the next tab
//   stop, a wide character cut by an edge as the stand-in), ShownColumns,
//   and the viewer's title row as written to the cells give the plain
//   reading's; and a text made of some of the line's units, as it is and in
//   small letters, is found by ShowLine and SearchText::Find at the unit and
//   columns where the plain reading finds it.
// - The renderer, with the traits the terminal probe reads from a C.UTF-8
//   environment, draws each cell beyond the code page (checked the first
//   time a line holds its character or cluster) in its one or two columns
//   as wcwidth in C.UTF-8 gives them: itself, with its cluster's later
//   characters where those take no column; the first alone; itself and a
//   blank; or the stand-in glyph a column; and every code page cell as its
//   glyph, which is one column there (checked once, at start).
//
// Input: an options byte, a byte k, two bytes that seed the cuts and
// windows, then the document. Options bits 0-1: the way of the check the
// file layer's watch feeds (0 portable, 1 SSE2, 2 AVX2, 3 AVX-512; one the
// processor lacks is replaced by the portable one); bit 2: the document
// padded with ASCII so that the first read after positioning ends k bytes
// into it; bit 3: the file read as the page scan reads it, instead of in
// pieces; bit 4: by the line rule its first block points to, instead of CR.
#include <locale.h>

#include <algorithm>
#include <bitset>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "console/glyphs.h"
#include "console/render.h"
#include "console/screen.h"
#include "console/terminal_probe.h"
#include "document/line_reader.h"
#include "document/plain_lines.h"
#include "document/text_search.h"
#include "document/text_space.h"
#include "document/utf8.h"
#include "fuzz_support.h"
#include "picker/picker.h"
#include "utf8_text.h"
#include "viewer/shown_line.h"
#include "viewer/viewer.h"
#include "widgets/document_text.h"

namespace {

using console::CellCharacter;
using console::kBeyondCodePage;
using document::Encoding;
using document::Utf8Check;
using fuzz::Require;
using Way = Utf8Check::Way;

// The viewer's title row, in characters.
constexpr size_t kTitleWidth = 80;

// --- The plain decoder.

// One character: a valid sequence (ASCII included) and its code point, or a
// byte that begins none, `code` then that byte.
struct Character {
  char32_t code;
  uint32_t length;
  bool valid;
};

Character DecodeOne(const unsigned char* p, size_t n) {
  const unsigned char b = p[0];
  const Character stray = {b, 1, false};
  if (b < 0x80) return {b, 1, true};
  uint32_t length;
  char32_t code;
  if ((b & 0xE0) == 0xC0) {
    length = 2;
    code = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    length = 3;
    code = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    length = 4;
    code = b & 0x07;
  } else {
    return stray;
  }
  if (n < length) return stray;
  for (uint32_t k = 1; k < length; ++k) {
    if ((p[k] & 0xC0) != 0x80) return stray;
    code = code << 6 | (p[k] & 0x3F);
  }
  static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length]) return stray;           // an overlong form
  if (code >= 0xD800 && code <= 0xDFFF) return stray;  // a surrogate
  if (code > 0x10FFFF) return stray;                   // beyond Unicode
  return {code, length, true};
}

void DecodeAll(std::string_view text, std::vector<Character>& out) {
  out.clear();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size(); i += out.back().length)
    out.push_back(DecodeOne(p + i, text.size() - i));
}

// What the check counts: the valid sequences of two or more bytes, the bytes
// that begin none.
struct Counts {
  uint64_t sequences = 0;
  uint64_t stray = 0;
  bool Utf8() const { return sequences > stray; }
  bool operator==(const Counts&) const = default;
};

Counts CountsOf(std::string_view text) {
  static std::vector<Character> chars;
  DecodeAll(text, chars);
  Counts counts;
  for (const Character& c : chars) {
    counts.sequences += c.length > 1;
    counts.stray += !c.valid;
  }
  return counts;
}

Counts Finished(Utf8Check& check) {
  const bool utf8 = check.Finish();
  const Counts counts{check.Sequences(), check.StrayBytes()};
  Require(utf8 == counts.Utf8(), "the check's verdict is not what its counts give");
  return counts;
}

// The code whose glyph each character from U+0080 on is (0: none).
std::unique_ptr<uint8_t[]> codeOfGlyph;

void MakeGlyphTable() {
  codeOfGlyph = std::make_unique<uint8_t[]>(0x10000);
  for (int code = 1; code < 256; ++code) {
    const char32_t glyph = console::kGlyphs[code];
    if (glyph < 0x80) continue;
    Require(glyph < 0x10000 && codeOfGlyph[glyph] == 0, "two codes show the same glyph");
    codeOfGlyph[glyph] = static_cast<uint8_t>(code);
  }
}

// The cell a character shows in: a code page code, or beyond the code page.
CellCharacter CellOf(const Character& c) {
  if (!c.valid || c.code < 0x80) return c.code;
  if (c.code < 0x10000 && codeOfGlyph[c.code] != 0) return codeOfGlyph[c.code];
  return kBeyondCodePage + c.code;
}

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | c >> 6);
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | c >> 12);
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | c >> 18);
    out += char(0x80 | (c >> 12 & 0x3F));
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// --- Random cuts and windows, from the input's seed.
class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed * 2654435761u | 1) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  uint32_t Below(uint32_t n) { return n == 0 ? 0 : Next() % n; }

 private:
  uint32_t state_;
};

// The length of the next piece of `rest`, `fed` bytes having been fed
// before it: a few bytes; up to where one of the check's windows ends; just
// past the next lead byte, so that its sequence goes on in the next piece;
// or longer.
size_t PieceLength(Random& random, std::string_view rest, size_t fed) {
  size_t n;
  switch (random.Below(5)) {
    case 0:
      n = random.Below(5);
      break;
    case 1:
      n = 64 - fed % 64 + 64 * random.Below(5);
      break;
    case 2: {
      const auto lead =
          std::find_if(rest.begin(), rest.end(), [](char c) { return uint8_t(c) >= 0xC0; });
      n = size_t(lead - rest.begin()) + 1;
      break;
    }
    case 3:
      n = random.Below(200);
      break;
    default:
      n = random.Below(1200);
  }
  return std::min(n, rest.size());
}

// --- The check, fed directly.

Way UsableWay(Way way) {
  return document::simd::Has(way) ? way : Way::kPortable;
}

// The text fed whole, and in pieces after some bytes of ASCII (which change
// no count): `shift` of them, and as many as put the text's first lead
// byte last in one of the check's windows, so that what follows it is
// checked in the next piece.
void CheckDetection(std::string_view text, const Counts& expected, size_t shift, Random& random) {
  static const std::string ascii(64, 'x');
  const size_t firstLead = std::min(
      text.size(),
      size_t(std::find_if(text.begin(), text.end(), [](char c) { return uint8_t(c) >= 0xC0; }) -
             text.begin()));
  const size_t shifts[] = {shift, (64 - (firstLead + 1) % 64) % 64};
  for (Way way : document::simd::kInstructionSets) {
    if (!document::simd::Has(way)) continue;
    Utf8Check whole(way);
    whole.Feed(text);
    Require(Finished(whole) == expected, "the check's counts of the whole text are wrong");
    for (size_t before : shifts) {
      Utf8Check pieces(way);
      pieces.Feed(std::string_view(ascii).substr(0, before));
      for (size_t at = 0; at < text.size();) {
        const size_t n = PieceLength(random, text.substr(at), before + at);
        pieces.Feed(text.substr(at, n));
        at += n;
      }
      Require(Finished(pieces) == expected, "the check's counts of the text in pieces are wrong");
    }
  }
}

// --- The check, fed through the file layer's watch.

// The size of the first read after a positioning: the padded document's first block.
constexpr size_t kPaddedBlock = base::kFileReadAfterSeek;

struct ScanOptions {
  Way way;
  bool asScan;
  bool firstBlockRule;
};

// Reads the file as the page scan does, the check watching every byte it
// consumes: the title item, then runs of plain lines and single lines to the
// end of the data, from the first byte again by the CR rule when the LF rule
// meets a CR.
void ReadAsScan(document::LineReader& reader, Utf8Check& check, const ScanOptions& options) {
  base::Text line;
  auto startOver = [&] {
    reader.File().Seek(1);
    check = Utf8Check(options.way);
    reader.SetRule(document::LineEnds::kCr);
    reader.ReadTitleItem(line);
  };
  reader.SetRule(options.firstBlockRule ? reader.LineEndsOfFirstBlock() : document::LineEnds::kCr);
  reader.ReadTitleItem(line);
  if (reader.MetCarriageReturn()) startOver();
  for (;;) {
    const std::string_view next = reader.File().Buffered();
    if (next.empty() || next[0] == document::kEndOfData) break;
    if (next[0] != document::kFormFeed && next[0] != 0) {
      if (document::TakePlainLines(reader, {.beforeFormFeed = true}) == 0) {
        reader.SkipTextLine();
        if (reader.MetCarriageReturn()) startOver();
      }
      continue;
    }
    reader.ReadTextLine(line);
    if (reader.MetCarriageReturn()) startOver();
  }
}

// The document through the file layer: the counts must be the plain
// decoder's of the bytes the reading consumed (all of them in pieces; up to
// the first code 26 as the page scan reads). The padding is ASCII, so it
// changes no count.
void CheckThroughFiles(fuzz::MemoryFile& file, std::string_view document, size_t padding,
                       const ScanOptions& options, Random& random) {
  // The padding: a title item ended by its comma (read a character at a
  // time), then lines of 64 bytes, which the reading takes in runs.
  static std::string bytes;
  bytes.assign(padding, 'x');
  for (size_t end = 63; end < padding; end += 64) bytes[end] = '\n';
  if (padding > 0) bytes[padding - 1] = '\n';
  if (padding > 2) bytes[1] = ',';
  bytes += document;
  file.Write(bytes);

  Utf8Check check(options.way);
  bool blanksOnly = false;
  std::string_view consumed = document;
  const document::TextSpace texts;
  try {
    document::LineReader reader(file.Open(), texts);
    base::File& read = reader.File();
    read.Seek(1);  // the first read is the short one after a positioning
    if (padding > 0)
      Require(read.Buffered().size() == std::min(bytes.size(), kPaddedBlock),
              "the padding does not put the block boundary where it is meant to be");
    document::WatchForUtf8(read, check);
    if (options.asScan) {
      consumed = document.substr(0, std::min(document.find(document::kEndOfData), document.size()));
      blanksOnly = padding == 0 &&
                   consumed.find_first_not_of(std::string_view(" \0", 2)) == std::string::npos;
      ReadAsScan(reader, check, options);
    } else {
      for (std::string_view b = read.Buffered(); !b.empty(); b = read.Buffered())
        read.Consume(PieceLength(random, b, size_t(read.Position() - 1)));
    }
  } catch (const base::RunTimeError& error) {
    Require(error.number == base::kInputPastEndOfFile && blanksOnly,
            "an unexpected run-time error while reading the document");
  }
  Require(Finished(check) == CountsOf(consumed),
          "the check fed by the file layer's watch counts wrong");
}

// --- Decoding, counting and showing a line.

std::vector<Character> chars;
std::vector<fuzz::Unit> units;
std::vector<CellCharacter> got;
// The screen whose table gives the clusters their cells, here and in the checks.
console::Screen screen;

// The byte length of the first n units, and of the units that fit in `columns`.
size_t BytesOfUnits(size_t n) {
  size_t bytes = 0;
  for (size_t i = 0; i < n && i < units.size(); ++i) bytes += units[i].length;
  return bytes;
}
size_t BytesInColumns(size_t columns) {
  size_t bytes = 0, taken = 0;
  for (const fuzz::Unit& u : units) {
    if (taken + size_t(u.columns) > columns) break;
    taken += size_t(u.columns);
    bytes += u.length;
  }
  return bytes;
}

void CheckCharacters(std::string_view line) {
  size_t at = 0;
  for (const Character& c : chars) {
    const document::Utf8Character d = document::DecodeUtf8(line.data() + at, line.size() - at);
    Require(d.length == c.length, "DecodeUtf8 takes another length than the character's");
    Require(d.cell == CellOf(c), "DecodeUtf8 gives another cell than the character's");
    const document::Decoded e = document::DecodeCharacter(line.data() + at, line.size() - at);
    Require(e.length == c.length &&
                e.character == (c.valid ? c.code : document::StrayCharacter(uint8_t(c.code))),
            "DecodeCharacter gives another character than the plain decoder");
    at += c.length;
  }
}

void CheckClusters(std::string_view line) {
  size_t at = 0;
  for (const fuzz::Unit& u : units) {
    const document::Cluster c = document::NextCluster(line.data() + at, line.size() - at);
    Require(c.length == u.length && c.characters == u.characters.size() && c.columns == u.columns,
            "NextCluster takes another cluster than the Unicode rules give");
    at += c.length;
  }
}

void CheckCounts(std::string_view line, Random& random) {
  size_t columns = 0;
  for (const fuzz::Unit& u : units) columns += size_t(u.columns);
  Require(document::ColumnCount(line, Encoding::kUtf8) == columns,
          "ColumnCount is not the columns of the clusters");
  Require(document::ColumnCount(line, Encoding::kCodePage437) == line.size(),
          "ColumnCount of an 8-bit text is not its bytes");
  const size_t counts[] = {0,
                           1,
                           random.Below(uint32_t(columns) + 2),
                           columns,
                           columns + 1,
                           kTitleWidth,
                           picker::kShownTitleLength,
                           picker::kShownDocumentTitleLength};
  for (size_t n : counts) {
    Require(document::FirstColumns(line, n, Encoding::kUtf8) == line.substr(0, BytesInColumns(n)),
            "FirstColumns does not cut after the whole clusters in that many columns");
    Require(document::FirstColumns(line, n, Encoding::kCodePage437) == line.substr(0, n),
            "FirstColumns of an 8-bit text does not cut after that many bytes");
  }
  document::CellsOf(line, Encoding::kUtf8, screen.Clusters(), got);
  static std::u32string want;
  fuzz::CellsOf(units, Encoding::kUtf8, SIZE_MAX, screen.Clusters(), want);
  Require(std::equal(want.begin(), want.end(), got.begin(), got.end()),
          "CellsOf gives other cells than the clusters'");
  document::CellsOf(line, Encoding::kCodePage437, screen.Clusters(), got);
  Require(got.size() == line.size(), "CellsOf of an 8-bit text is not a cell a byte");
  for (size_t i = 0; i < line.size(); ++i)
    Require(got[i] == uint8_t(line[i]), "CellsOf of an 8-bit text is not the bytes' codes");
}

void CheckWindow(std::string_view line, std::u32string_view cells, int64_t first, size_t width) {
  constexpr CellCharacter kGuard = 0xFFFFFFFF;
  static CellCharacter out[1024 + 16];
  static std::u32string want;
  std::fill(out + width, out + width + 16, kGuard);
  const size_t n = viewer::ShownCells(line, first, out, width, screen.Clusters());
  const int64_t left = int64_t(cells.size()) - (first - 1);
  Require(n == size_t(std::clamp<int64_t>(left, 0, int64_t(width))),
          "ShownCells counts another number of cells as the line's");
  fuzz::Window(cells, first, width, want);
  for (size_t i = 0; i < width; ++i)
    Require(out[i] == want[i], "ShownCells shows another cell than the line's there");
  for (size_t i = width; i < width + 16; ++i)
    Require(out[i] == kGuard, "ShownCells wrote past its window");
}

// The keys of the line's clusters.
fuzz::UnitKeys exactKeys(false), foldedKeys(true);

// A text of some of the line's units, as it is and in small letters: found
// where the plain reading finds it (the line laid out with its keys), at the
// same unit and columns.
void CheckSearch(std::string_view line, const fuzz::LaidOut& keyed, Random& random) {
  if (units.empty()) return;
  const size_t from = random.Below(uint32_t(units.size()));
  const size_t count = 1 + random.Below(uint32_t(std::min<size_t>(units.size() - from, 6)));
  const std::string_view slice =
      line.substr(units[from].offset, BytesOfUnits(from + count) - units[from].offset);
  std::string small;
  for (size_t i = 0; i < slice.size();) {
    const Character c =
        DecodeOne(reinterpret_cast<const unsigned char*>(slice.data()) + i, slice.size() - i);
    if (c.valid) {
      fuzz::EncodeUtf8(char32_t(utf8proc_tolower(utf8proc_int32_t(c.code))), small);
    } else {
      small += slice[i];
    }
    i += c.length;
  }
  static const document::TextSpace texts;
  static viewer::SearchedLine shown;
  for (const std::string_view text : {slice, std::string_view(small)}) {
    if (text.empty() || text.size() > document::kMostSearchBytes) continue;
    const document::SearchText search(text, Encoding::kUtf8);
    static std::vector<fuzz::Unit> textUnits;
    const fuzz::EmptiedOnReturn emptied(textUnits);
    fuzz::UnitsOf(text, Encoding::kUtf8, textUnits);
    const bool ignoring = !fuzz::HasCapital(textUnits, Encoding::kUtf8);
    Require(search.IgnoresCase() == ignoring, "a search text's case rule is not its capitals'");
    static std::u32string key;
    key.clear();
    for (const fuzz::Unit& u : textUnits)
      key += (ignoring ? foldedKeys : exactKeys).KeyOf(u, Encoding::kUtf8);
    const size_t want = std::u32string_view(ignoring ? keyed.folded : keyed.exact).find(key);
    viewer::ShowLine(line, search, shown, texts, "");
    Require(shown.columns == keyed.columns, "ShowLine lays the units out in other columns");
    const size_t at = search.Find(shown.keys);
    Require(at == want, "the search text is found at another unit than the plain reading's");
  }
}

void CheckLine(std::string_view line, Random& random) {
  DecodeAll(line, chars);
  fuzz::UnitsOf(line, Encoding::kUtf8, units);
  CheckCharacters(line);
  CheckClusters(line);
  CheckCounts(line, random);
  // As the viewer shows it, and as the search compares it.
  static fuzz::LaidOut laid;
  laid.cells.clear();
  laid.exact.clear();
  laid.folded.clear();
  laid.columns.clear();
  fuzz::LayOut(line, &units, Encoding::kUtf8, screen.Clusters(), laid, &exactKeys, &foldedKeys);
  Require(viewer::ShownColumns(line, Encoding::kUtf8) == int64_t(laid.cells.size()),
          "ShownColumns is not the columns the line shows in");
  CheckWindow(line, laid.cells, 1, viewer::Viewer::kWindowWidth);
  for (int k = 0; k < 2; ++k) {
    const int64_t first = 1 + random.Below(uint32_t(laid.cells.size()) + 10);
    const size_t width = 1 + random.Below(200);
    CheckWindow(line, laid.cells, first, width);
  }
  CheckSearch(line, laid, random);
  // Forgotten with the line, so that an input frees what it took (one that
  // does not is run again for a leak check).
  exactKeys.Clear();
  foldedKeys.Clear();
}

// The viewer's title row: the first 80 columns of whole clusters, blanks
// after them, written as glyphs (no code acts).
void CheckTitleRow(std::string_view line) {
  screen.MoveCursor(1, 1);
  widgets::WriteDocumentText(screen, document::FirstColumns(line, kTitleWidth, Encoding::kUtf8),
                             Encoding::kUtf8, 0, kTitleWidth);
  const std::u32string want = fuzz::CellsOf(line, Encoding::kUtf8, kTitleWidth, screen.Clusters());
  for (size_t column = 1; column <= kTitleWidth; ++column) {
    const CellCharacter expected = column <= want.size() ? want[column - 1] : CellCharacter{' '};
    Require(screen.At(1, int(column)).character == expected,
            "the title row shows another cell than the title's there");
  }
}

// --- How the renderer draws a cell, on a terminal the probe sets up in C.UTF-8.

locale_t utf8Locale;
std::unique_ptr<console::Renderer> renderer;
std::array<console::ScreenCell, console::kCells> frameCells;

// wcwidth in C.UTF-8; -1 for a character it cannot write.
int ColumnsInUtf8(char32_t c) {
  const locale_t before = uselocale(utf8Locale);
  int columns = wcwidth(wchar_t(c));
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  if (columns >= 0 && std::wcrtomb(bytes, wchar_t(c), &state) == size_t(-1)) columns = -1;
  uselocale(before);
  return columns;
}

console::Frame FullScreenFrame() {
  return {.cells = frameCells, .clusters = &screen.Clusters(), .fullScreen = true};
}

// What the renderer writes for one cell at row 1, column 1 (and its right
// half in column 2 when `width` is 2) when only it has changed, its control
// sequences and moves left out.
std::string Drawn(CellCharacter character, int width) {
  std::string out;
  const console::Frame frame = FullScreenFrame();
  frameCells[0] = {character, 7};
  if (width == 2) frameCells[1] = {console::kContinuation, 7};
  renderer->Render(frame, out);
  frameCells[0] = {0, 7};
  frameCells[1] = {0, 7};
  std::string back;
  renderer->Render(frame, back);
  std::string glyphs;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      i += 2;
      while (i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7E)) ++i;
    } else if (uint8_t(out[i]) >= 0x20) {
      glyphs += out[i];
    }
  }
  return glyphs;
}

std::string Utf8Of(char32_t c) {
  std::string s;
  AppendUtf8(c, s);
  return s;
}

void SetUpRenderer() {
  utf8Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  Require(utf8Locale != locale_t(0), "no C.UTF-8 locale");
  renderer = std::make_unique<console::Renderer>(console::tty::TraitsFromEnvironment(true));
  frameCells.fill({0, 7});
  std::string out;
  renderer->Render(FullScreenFrame(), out);
  // Every code page glyph the renderer writes itself, in one column.
  for (int code = 1; code < 256; ++code) {
    Require(ColumnsInUtf8(console::kGlyphs[code]) == 1, "a code page glyph is not one column");
    Require(Drawn(CellCharacter(code), 1) == Utf8Of(console::kGlyphs[code]),
            "a code page cell is not drawn as its glyph");
  }
}

// What a unit's cell must show in its columns, by wcwidth in C.UTF-8.
std::string ExpectedDrawing(const fuzz::Unit& unit) {
  const int first = ColumnsInUtf8(unit.characters[0]);
  std::string standIns;
  for (int i = 0; i < unit.columns; ++i)
    standIns += Utf8Of(console::kGlyphs[console::kStandInCode]);
  if (first < 1 || first > unit.columns) return standIns;
  const bool joined = std::all_of(unit.characters.begin() + 1, unit.characters.end(),
                                  [](char32_t c) { return ColumnsInUtf8(c) == 0; });
  std::string shown;
  for (size_t i = 0; i < (joined ? unit.characters.size() : 1); ++i)
    shown += Utf8Of(unit.characters[i]);
  if (first < unit.columns) shown += ' ';
  return shown;
}

// Each unit whose cell is beyond the code page, the first time a line holds it.
void CheckDrawn() {
  static std::bitset<0x110000> seen;             // single characters
  static std::set<std::u32string> seenClusters;  // forgotten now and then, to stay small
  if (seenClusters.size() > (1u << 14)) seenClusters.clear();
  for (const fuzz::Unit& unit : units) {
    const CellCharacter cell = fuzz::CellOfUnit(unit, Encoding::kUtf8, screen.Clusters());
    if (!console::IsBeyondCodePage(cell)) continue;
    // Once the screen's table of clusters is full (this screen lives from
    // input to input), a new cluster takes its first character's cell: how
    // the cluster is drawn is then not what that cell shows.
    if (unit.characters.size() > 1 && screen.Clusters().CharactersOf(cell) != unit.characters)
      continue;
    if (unit.characters.size() == 1) {
      if (seen[unit.characters[0]]) continue;
      seen[unit.characters[0]] = true;
    } else if (!seenClusters.insert(unit.characters).second) {
      continue;
    }
    Require(Drawn(cell, unit.columns) == ExpectedDrawing(unit),
            "a cell beyond the code page is not drawn as wcwidth in C.UTF-8 says");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The terminal's locale, as the probe reads it from the environment.
  setenv("LC_ALL", "C.UTF-8", 1);
  MakeGlyphTable();
  SetUpRenderer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::MemoryFile file("document.txt");
  fuzz::Bytes in(data, size);
  const uint8_t options = in.Byte();
  const size_t k = in.Byte();
  Random random(in.Word());
  const std::string_view document = in.Rest();

  // As far into the check's windows as the padded document starts.
  const size_t shift = (kPaddedBlock - k) % 64;
  CheckDetection(document, CountsOf(document), shift, random);
  const ScanOptions scan = {.way = UsableWay(Way(options & 3)),
                            .asScan = (options & 8) != 0,
                            .firstBlockRule = (options & 16) != 0};
  CheckThroughFiles(file, document, (options & 4) != 0 ? kPaddedBlock - k : 0, scan, random);

  bool firstLine = true;
  for (size_t start = 0; start <= document.size();) {
    const size_t end = std::min(document.find('\r', start), document.size());
    const std::string_view line = document.substr(start, end - start);
    if (firstLine) CheckTitleRow(line);
    firstLine = false;
    CheckLine(line, random);
    CheckDrawn();
    units.clear();  // what a line's clusters took is given back with it
    start = end + 1;
  }
  return 0;
}
