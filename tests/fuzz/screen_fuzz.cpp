// Fuzz target: the cell screen under any sequence of operations with any
// arguments. After every operation the cursor is on row 1-25, column 1-81,
// the colours are in their ranges and the current attribute is the one the
// colours give, and no wide character's right half stands without its
// character before it; an operation with arguments out of range raises
// "Illegal function call" and changes nothing, and no other operation raises
// at all. Writing characters (Screen::WriteCharacters: codes, characters
// beyond the code page, wide ones with their right halves, clusters) leaves
// the screen as the writing rules of cells, a cell at a time, written here,
// leave it; with standard output redirected it changes nothing on the screen
// and sends the characters' UTF-8 there.
//
// Input: an options byte (bit 0: standard output is not the terminal), then
// operations, each an operation byte and its arguments (see RunOne).
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "console/glyphs.h"
#include "console/screen.h"
#include "fuzz_support.h"
#include "utf8_text.h"

namespace {

using console::CellCharacter;
using console::Screen;
using console::ScreenState;
using fuzz::Bytes;
using fuzz::Fail;
using fuzz::Require;

// Standard output when it is not the terminal, and the screen under test,
// made afresh for every input.
console::RedirectedOutput redirected;
Screen screen;

// Arguments: mostly small numbers around the ranges' edges, now and then an extreme.
constexpr int kExtremes[] = {INT_MIN, -32768, -1, 0,  1,  32767, 65535, INT_MAX,
                             25,      26,     80, 81, 31, 32,    15,    16};

int Argument(Bytes& in) {
  const uint8_t b = in.Byte();
  if (b < 0xF0) return int(b) - 0x20;
  return kExtremes[b - 0xF0];
}

std::optional<int> MaybeArgument(Bytes& in, bool present) {
  if (!present) return std::nullopt;
  return Argument(in);
}

// A text: its length byte (255: a long one, its length in the next two bytes), then its codes.
std::string_view TextOf(Bytes& in) {
  size_t length = in.Byte();
  if (length == 255) length = in.Word();
  return in.Take(length);
}

int32_t Number(Bytes& in) {
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n = n << 8 | in.Byte();
  return static_cast<int32_t>(n);
}

void CheckState(const ScreenState& s) {
  Require(s.row >= 1 && s.row <= console::kRows, "the cursor row is out of range");
  Require(s.column >= 1 && s.column <= console::kColumns + 1, "the cursor column is out of range");
  Require(s.foreground >= 0 && s.foreground <= 31, "the foreground is out of range");
  Require(s.background >= 0 && s.background <= 15, "the background is out of range");
  Require(s.attribute == console::AttributeOf(s.foreground, s.background),
          "the current attribute is not the one the colours give");
}

// Everything but the cells.
bool SameCursorAndColours(const Screen& first, const Screen& second) {
  const ScreenState &a = first.State(), &b = second.State();
  return a.row == b.row && a.column == b.column && a.foreground == b.foreground &&
         a.background == b.background && a.attribute == b.attribute &&
         a.cursorVisible == b.cursorVisible && a.bells == b.bells && a.clears == b.clears &&
         a.scrolls == b.scrolls && first.Redirected() == second.Redirected();
}

bool SameState(const Screen& a, const Screen& b) {
  static_assert(sizeof(console::ScreenCell) == 4, "cells are compared as bytes");
  return std::memcmp(a.State().cells.data(), b.State().cells.data(), sizeof(ScreenState::cells)) ==
             0 &&
         SameCursorAndColours(a, b);
}

// Standard output, when it is a file in memory that the redirected writes can
// be read back from, and whether this input has written to it.
bool outputReadable = false;
bool outputWritten = false;

// Characters: a count byte (255: the count in the next two bytes), three
// bytes that give the one character beyond the code page this write may hold
// (its code point, mod 0x110000), then a byte a character: its code, but
// 255 takes the next byte, which is code 255 when it is 255 too, the
// character as a wide one (its cell and its right half) when it is 254, the
// character with a combining acute, a cluster, when it is 253, otherwise
// the character itself.
CellCharacter CharactersOf(Bytes& in, std::vector<CellCharacter>& characters) {
  size_t count = in.Byte();
  if (count == 255) count = in.Word();
  uint32_t point = 0;
  for (int i = 0; i < 3; ++i) point = point << 8 | in.Byte();
  const char32_t c = point % 0x110000;
  const CellCharacter beyond = console::kBeyondCodePage + c;
  const char32_t cluster[] = {c, 0x301};
  characters.clear();
  while (characters.size() < count && !in.Empty()) {
    const uint8_t b = in.Byte();
    if (b != 255) {
      characters.push_back(b);
      continue;
    }
    switch (in.Byte()) {
      case 255:
        characters.push_back(255);
        break;
      case 254:
        characters.insert(characters.end(), {beyond, console::kContinuation});
        break;
      case 253:
        characters.push_back(screen.Clusters().CellOf(std::u32string_view(cluster, 2)));
        break;
      default:
        characters.push_back(beyond);
    }
  }
  return beyond;
}

// The writing rules of cells, a cell at a time: the fit rule by cells; a
// wide character whose right half would fall on the next row the stand-in
// in column 80, its right half gone; a right half first on a row of the
// write a blank; a wide character whose half the write covers blank in its
// other half.
class CellWriter {
 public:
  explicit CellWriter(ScreenState& s) : s_(s) {}

  void Write(const std::vector<CellCharacter>& cells) {
    if (cells.size() > size_t(console::kColumns + 1 - s_.column) && s_.column != 1) LineEnd();
    bool rowStart = true;  // the next cell is the write's first on its row
    for (size_t i = 0; i < cells.size(); ++i) {
      if (s_.column > console::kColumns) {
        LineEnd();
        rowStart = true;
      }
      CellCharacter c = cells[i];
      if (rowStart) {
        if (Cell(s_.column).character == console::kContinuation && s_.column > 1)
          Cell(s_.column - 1).character = ' ';
        if (c == console::kContinuation) c = ' ';
      }
      if (s_.column == console::kColumns && i + 1 < cells.size() &&
          cells[i + 1] == console::kContinuation) {
        c = console::kStandInCode;
        ++i;
      }
      Cell(s_.column) = {c, s_.attribute};
      ++s_.column;
      rowStart = false;
      // Where the write leaves the row, a right half after it is a blank.
      const bool leaves = i + 1 == cells.size() || s_.column > console::kColumns;
      if (leaves && s_.column <= console::kColumns &&
          Cell(s_.column).character == console::kContinuation)
        Cell(s_.column).character = ' ';
    }
  }

 private:
  console::ScreenCell& Cell(int column) { return s_.At(s_.row, column); }
  void LineEnd() {
    s_.column = 1;
    if (s_.row < console::kWindowRows) {
      ++s_.row;
      return;
    }
    std::copy(s_.cells.begin() + console::kColumns,
              s_.cells.begin() + console::kColumns * console::kWindowRows, s_.cells.begin());
    std::fill(s_.cells.begin() + console::kColumns * (console::kWindowRows - 1),
              s_.cells.begin() + console::kColumns * console::kWindowRows,
              console::ScreenCell{32, s_.attribute});
    ++s_.scrolls;
    s_.row = console::kWindowRows;
  }

  ScreenState& s_;
};

// The UTF-8 standard output gets for cells.
std::string Utf8Of(const std::vector<CellCharacter>& characters, const console::ClusterTable& t) {
  std::string want;
  for (CellCharacter c : characters) {
    if (console::IsCluster(c)) {
      for (char32_t part : t.CharactersOf(c)) fuzz::EncodeUtf8(part, want);
    } else if (c != console::kContinuation) {
      fuzz::EncodeUtf8(console::IsBeyondCodePage(c) ? console::CodePointOf(c)
                       : c < 128                    ? c
                                                    : console::kGlyphs[c],
                       want);
    }
  }
  return want;
}

// Whether this input has written a wide character's right half.
bool halvesWritten = false;

// Writes the characters and checks the screen against the rules written here.
void WriteCharacters(const std::vector<CellCharacter>& characters) {
  static Screen start;
  static ScreenState model;
  start = screen;
  if (screen.Redirected()) {
    outputWritten = true;
    screen.FlushRedirectedOutput();
    const off_t from = outputReadable ? ::lseek(STDOUT_FILENO, 0, SEEK_CUR) : 0;
    screen.WriteCharacters(characters);
    Require(SameState(start, screen), "characters written to redirected output changed the screen");
    if (!outputReadable) return;
    screen.FlushRedirectedOutput();
    const std::string want = Utf8Of(characters, screen.Clusters());
    std::string got(size_t(::lseek(STDOUT_FILENO, 0, SEEK_CUR) - from), '\0');
    Require(
        ::pread(STDOUT_FILENO, got.data(), got.size(), from) == ssize_t(got.size()) && got == want,
        "characters written to redirected output are not their UTF-8");
    return;
  }
  screen.WriteCharacters(characters);
  halvesWritten =
      halvesWritten || std::count(characters.begin(), characters.end(), console::kContinuation) > 0;
  model = start.State();
  CellWriter(model).Write(characters);
  Require(std::memcmp(model.cells.data(), screen.State().cells.data(), sizeof model.cells) == 0,
          "writing characters left other cells than the writing rules of cells");
  const ScreenState& s = screen.State();
  Require(s.row == model.row && s.column == model.column && s.scrolls == model.scrolls,
          "writing characters left the cursor elsewhere than the writing rules of cells");
}

// No right half of a wide character stands in column 1 or right of another
// (looked for once this input has written one).
void CheckHalves(const ScreenState& s) {
  if (!halvesWritten) return;
  for (int r = 1; r <= console::kRows; ++r)
    for (int c = 1; c <= console::kColumns; ++c)
      if (s.At(r, c).character == console::kContinuation)
        Require(c > 1 && s.At(r, c - 1).character != console::kContinuation,
                "a wide character's right half stands without its character");
}

// The operations that check their arguments; the others must never raise.
bool mayRaise = false;
// The screen before the last operation that may raise (copied only for those:
// a copy before every operation was a fifth of the time).
Screen before;

// Marks the operation as one that checks its arguments.
void MayRaise() {
  mayRaise = true;
  before = screen;
}

void RunOne(Bytes& in) {
  const uint8_t op = in.Byte();
  mayRaise = false;
  switch (op % 8) {
    case 0:
      screen.ClearScreen();
      break;
    case 1: {
      MayRaise();
      const std::optional<int> foreground = MaybeArgument(in, (op & 0x10) != 0);
      const std::optional<int> background = MaybeArgument(in, (op & 0x20) != 0);
      if (foreground && background) {
        screen.SetColors(*foreground, *background);
      } else if (foreground) {
        screen.SetColors(*foreground);
      } else if (background) {
        screen.SetBackground(*background);
      }
      break;
    }
    case 2: {
      MayRaise();
      const int row = Argument(in);
      const int column = Argument(in);
      if (const std::optional<int> visible = MaybeArgument(in, (op & 0x10) != 0)) {
        screen.MoveCursor(row, column, *visible);
      } else {
        screen.MoveCursor(row, column);
      }
      break;
    }
    case 3:
      screen.WriteText(TextOf(in));
      break;
    case 4:
      screen.WriteLine(TextOf(in));
      break;
    case 5:
      screen.WriteNumber(Number(in), (op & 0x10) != 0);
      break;
    case 6:
      if ((op & 0x10) != 0) {
        static std::vector<CellCharacter> characters;
        CharactersOf(in, characters);
        WriteCharacters(characters);
      } else {
        screen.WriteGlyphs(TextOf(in));
      }
      break;
    case 7: {
      MayRaise();
      const int row = Argument(in);
      const int column = Argument(in);
      const uint8_t code = screen.CharAt(row, column);
      const CellCharacter stored = screen.At(row, column).character;
      Require(code == (console::IsBeyondCodePage(stored) ? console::kStandInCode
                       : stored == 0                     ? 32
                                                         : stored),
              "CharAt is not the code in the cell");
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Redirected writes end up on standard output, a file in memory read back
  // after each write of characters; the fuzzer reports on standard error.
  int out = ::memfd_create("redirected", MFD_CLOEXEC);
  outputReadable = out >= 0;
  if (!outputReadable) out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (out >= 0) ::dup2(out, STDOUT_FILENO);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (outputWritten) {
    // Emptied once it holds 1 MiB: each check reads back only what it wrote.
    if (::lseek(STDOUT_FILENO, 0, SEEK_CUR) > (off_t{1} << 20)) {
      ::ftruncate(STDOUT_FILENO, 0);
      ::lseek(STDOUT_FILENO, 0, SEEK_SET);
    }
    outputWritten = false;
  }
  Bytes in(data, size);
  screen = Screen((in.Byte() & 1) != 0 ? &redirected : nullptr);
  halvesWritten = false;
  try {
    while (!in.Empty()) {
      RunOne(in);
      CheckState(screen.State());
      CheckHalves(screen.State());
    }
  } catch (const base::RunTimeError& error) {
    // Where the program would end: the report comes from the failing check.
    Require(mayRaise, "an operation without arguments to check raised an error");
    Require(error.number == base::kIllegalFunctionCall,
            "an argument check raised another error than \"Illegal function call\"");
    Require(SameState(before, screen), "an operation that was refused changed the screen");
  }
  // What this input left for standard output goes there, which is emptied
  // now and then as above.
  if (screen.Redirected()) {
    screen.FlushRedirectedOutput();
    outputWritten = true;
  }
  return 0;
}
