// Fuzz target: UTF-8 text, against a plain decoder written here a byte at a
// time (strict UTF-8: no overlong form, no surrogate, nothing above U+10FFFF,
// no sequence cut short; every other byte a character of its own).
//
// - The check that tells a UTF-8 document from an 8-bit one gives the plain
//   decoder's verdict (all valid, and at least one sequence of two or more
//   bytes) in every way the processor has: fed the document whole, and in
//   pieces cut at random (where a window of the check ends, just past a lead
//   byte, anywhere) after as much ASCII as moves the document k bytes before
//   a window's end or its first lead byte to a window's last byte; and fed
//   through the file layer's watch in the way the options pick, the file
//   consumed in pieces of random sizes or read as the page scan reads it
//   (title item, runs of plain lines, lines), with the file layer's first
//   block ending k bytes into the document when it is padded.
// - Each line (the document cut at its CRs) decodes to the plain decoder's
//   characters: DecodeUtf8 at each of them, CharacterCount, FirstCharacters
//   at any count (the title cuts of the viewer and the picker among them),
//   CellsOf, ShowLine and ShownCells at any first column and width (tabs to
//   the next tab stop, code 0 as itself, bytes that are not UTF-8 as their
//   code or as document::StrayByte), and the viewer's title row as written
//   to the cells.
// - The renderer, with the traits the terminal probe reads from a C.UTF-8
//   environment, draws each character beyond the code page (checked the
//   first time a line holds it) as itself when wcwidth gives it one column
//   there, otherwise as the stand-in glyph; and every code page cell as its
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
#include "document/text_space.h"
#include "document/utf8.h"
#include "fuzz_support.h"
#include "picker/picker.h"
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
constexpr size_t kTabWidth = viewer::kTabWidth;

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
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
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

bool IsUtf8Document(std::string_view text) {
  static std::vector<Character> chars;
  DecodeAll(text, chars);
  bool multiByte = false;
  for (const Character& c : chars) {
    if (!c.valid) return false;
    multiByte = multiByte || c.length > 1;
  }
  return multiByte;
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
// no verdict): `shift` of them, and as many as put the text's first lead
// byte last in one of the check's windows, so that what follows it is
// checked in the next piece.
void CheckDetection(std::string_view text, bool expected, size_t shift, Random& random) {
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
    Require(whole.Finish() == expected, "the check's verdict on the whole text is wrong");
    for (size_t before : shifts) {
      Utf8Check pieces(way);
      pieces.Feed(std::string_view(ascii).substr(0, before));
      for (size_t at = 0; at < text.size();) {
        const size_t n = PieceLength(random, text.substr(at), before + at);
        pieces.Feed(text.substr(at, n));
        at += n;
      }
      Require(pieces.Finish() == expected, "the check's verdict on the text in pieces is wrong");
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

// The document through the file layer: the verdict must be the plain
// decoder's on the bytes the reading consumed (all of them in pieces; up to
// the first code 26 as the page scan reads). The padding is ASCII, so it
// changes no verdict.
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
  Require(check.Finish() == IsUtf8Document(consumed),
          "the check fed by the file layer's watch gives the wrong verdict");
}

// --- Decoding, counting and showing a line.

std::vector<Character> chars;
std::vector<CellCharacter> cells, shown, shownApart, got;

// The line as the viewer shows it: each character one cell, a tab blanks up
// to the next tab stop; bytes that are not UTF-8 as their codes, or apart.
void ShownOf(std::vector<CellCharacter>& out, bool apart) {
  out.clear();
  for (const Character& c : chars) {
    if (c.valid && c.code == '\t') {
      out.resize((out.size() / kTabWidth + 1) * kTabWidth, ' ');
    } else {
      out.push_back(!c.valid && apart ? document::StrayByte(uint8_t(c.code)) : CellOf(c));
    }
  }
}

// The byte length of the first n characters.
size_t BytesOf(size_t n) {
  size_t bytes = 0;
  for (size_t i = 0; i < n && i < chars.size(); ++i) bytes += chars[i].length;
  return bytes;
}

void CheckWindow(std::string_view line, int64_t first, size_t width, bool apart) {
  constexpr CellCharacter kGuard = 0xFFFFFFFF;
  static CellCharacter out[1024 + 16];
  std::fill(out + width, out + width + 16, kGuard);
  const size_t n = viewer::ShownCells(line, first, out, width, apart);
  const std::vector<CellCharacter>& whole = apart ? shownApart : shown;
  const int64_t left = int64_t(whole.size()) - (first - 1);
  Require(n == size_t(std::clamp<int64_t>(left, 0, int64_t(width))),
          "ShownCells counts another number of cells as the line's");
  for (size_t i = 0; i < width; ++i) {
    const size_t at = size_t(first - 1) + i;
    Require(out[i] == (at < whole.size() ? whole[at] : CellCharacter{' '}),
            "ShownCells shows another cell than the line's character there");
  }
  for (size_t i = width; i < width + 16; ++i)
    Require(out[i] == kGuard, "ShownCells wrote past its window");
}

void CheckLine(std::string_view line, Random& random) {
  DecodeAll(line, chars);
  cells.clear();
  for (const Character& c : chars) cells.push_back(CellOf(c));

  // Character by character.
  size_t at = 0;
  for (const Character& c : chars) {
    const document::Utf8Character d = document::DecodeUtf8(line.data() + at, line.size() - at);
    Require(d.length == c.length, "DecodeUtf8 takes another length than the character's");
    Require(d.cell == CellOf(c), "DecodeUtf8 gives another cell than the character's");
    if (!c.valid) {
      Require(document::ShownCell(document::StrayByte(uint8_t(c.code))) == c.code,
              "a stray byte does not show as its code");
    } else {
      Require(document::ShownCell(d.cell) == d.cell,
              "a character's cell is taken for a stray byte");
    }
    at += c.length;
  }

  // Counts and cuts.
  Require(document::CharacterCount(line, Encoding::kUtf8) == chars.size(),
          "CharacterCount is not the number of characters");
  Require(document::CharacterCount(line, Encoding::kCodePage437) == line.size(),
          "CharacterCount of an 8-bit text is not its bytes");
  const size_t counts[] = {0,
                           1,
                           random.Below(uint32_t(chars.size()) + 2),
                           chars.size(),
                           chars.size() + 1,
                           kTitleWidth,
                           picker::kShownTitleLength,
                           picker::kShownDocumentTitleLength};
  for (size_t n : counts) {
    Require(document::FirstCharacters(line, n, Encoding::kUtf8) == line.substr(0, BytesOf(n)),
            "FirstCharacters does not cut after that many characters");
    Require(document::FirstCharacters(line, n, Encoding::kCodePage437) == line.substr(0, n),
            "FirstCharacters of an 8-bit text does not cut after that many bytes");
  }
  document::CellsOf(line, Encoding::kUtf8, got);
  Require(got == cells, "CellsOf gives other cells than the characters'");
  document::CellsOf(line, Encoding::kCodePage437, got);
  Require(got.size() == line.size(), "CellsOf of an 8-bit text is not a cell a byte");
  for (size_t i = 0; i < line.size(); ++i)
    Require(got[i] == uint8_t(line[i]), "CellsOf of an 8-bit text is not the bytes' codes");

  // As the viewer shows it.
  ShownOf(shown, false);
  ShownOf(shownApart, true);
  static const document::TextSpace texts;
  viewer::ShowLine(line, got, texts, "");
  Require(got == shownApart, "ShowLine shows other cells than the line's characters");
  CheckWindow(line, 1, viewer::Viewer::kWindowWidth, false);
  for (int k = 0; k < 2; ++k) {
    const int64_t first = 1 + random.Below(uint32_t(shown.size()) + 10);
    const size_t width = 1 + random.Below(200);
    CheckWindow(line, first, width, random.Below(2) == 1);
  }
}

// The viewer's title row: the first 80 characters, blanks after them,
// written as glyphs (no code acts).
void CheckTitleRow(std::string_view line) {
  DecodeAll(line, chars);
  base::Text title(document::FirstCharacters(line, kTitleWidth, Encoding::kUtf8));
  title.append(kTitleWidth - document::CharacterCount(title, Encoding::kUtf8), ' ');
  console::Screen screen;
  screen.MoveCursor(1, 1);
  widgets::WriteDocumentText(screen, title, Encoding::kUtf8);
  for (size_t column = 1; column <= kTitleWidth; ++column) {
    const CellCharacter expected =
        column <= chars.size() ? CellOf(chars[column - 1]) : CellCharacter{' '};
    Require(screen.At(1, int(column)).character == expected,
            "the title row shows another cell than the title's character there");
  }
}

// --- How the renderer draws a cell, on a terminal the probe sets up in C.UTF-8.

locale_t utf8Locale;
std::unique_ptr<console::Renderer> renderer;
std::array<console::ScreenCell, console::kCells> frameCells;

int ColumnsInUtf8(char32_t c) {
  const locale_t before = uselocale(utf8Locale);
  int columns = wcwidth(wchar_t(c));
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  if (columns > 0 && std::wcrtomb(bytes, wchar_t(c), &state) == size_t(-1)) columns = 0;
  uselocale(before);
  return columns;
}

console::Frame FullScreenFrame() {
  return {.cells = frameCells, .fullScreen = true};
}

// What the renderer writes for one cell at row 1, column 1 when only it has
// changed, its control sequences and moves left out.
std::string Drawn(CellCharacter character) {
  std::string out;
  const console::Frame frame = FullScreenFrame();
  frameCells[0] = {character, 7};
  renderer->Render(frame, out);
  frameCells[0] = {0, 7};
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
    Require(Drawn(CellCharacter(code)) == Utf8Of(console::kGlyphs[code]),
            "a code page cell is not drawn as its glyph");
  }
}

// Each character beyond the code page, the first time a line holds it.
void CheckDrawn() {
  static std::bitset<0x110000> seen;
  for (const Character& c : chars) {
    const CellCharacter cell = CellOf(c);
    if (!console::IsBeyondCodePage(cell) || seen[c.code]) continue;
    seen[c.code] = true;
    const std::string expected = ColumnsInUtf8(c.code) == 1
                                     ? Utf8Of(c.code)
                                     : Utf8Of(console::kGlyphs[console::kStandInCode]);
    Require(Drawn(cell) == expected,
            "a character beyond the code page is not drawn as wcwidth in C.UTF-8 says");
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
  CheckDetection(document, IsUtf8Document(document), shift, random);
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
    start = end + 1;
  }
  return 0;
}
