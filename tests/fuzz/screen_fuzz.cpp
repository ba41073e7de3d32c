// Fuzz target: the cell screen under any sequence of operations with any
// arguments. After every operation the cursor is on row 1-25, column 1-81,
// the colours are in their ranges and the current attribute is the one the
// colours give; an operation with arguments out of range raises "Illegal
// function call" and changes nothing, and no other operation raises at all.
//
// Input: an options byte (bit 0: standard output is not the terminal), then
// operations, each an operation byte and its arguments (see RunOne).
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "console/error.h"
#include "console/screen.h"
#include "fuzz_support.h"

namespace {

using console::ScreenState;
using fuzz::Bytes;
using fuzz::Require;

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

bool SameState(const ScreenState& a, const ScreenState& b) {
  static_assert(sizeof(console::ScreenCell) == 4, "cells are compared as bytes");
  return std::memcmp(a.cells.data(), b.cells.data(), sizeof a.cells) == 0 && a.row == b.row &&
         a.column == b.column && a.foreground == b.foreground && a.background == b.background &&
         a.attribute == b.attribute && a.cursorVisible == b.cursorVisible && a.bells == b.bells &&
         a.clears == b.clears && a.scrolls == b.scrolls && a.redirected == b.redirected;
}

// The operations that check their arguments; the others must never raise.
bool mayRaise = false;
// The screen before the last operation that may raise (copied only for those:
// a copy before every operation was a fifth of the time).
ScreenState before;

// Marks the operation as one that checks its arguments.
void MayRaise() {
  mayRaise = true;
  before = console::Screen();
}

void RunOne(Bytes& in) {
  const uint8_t op = in.Byte();
  mayRaise = false;
  switch (op % 8) {
    case 0:
      console::ClearScreen();
      break;
    case 1: {
      MayRaise();
      const std::optional<int> foreground = MaybeArgument(in, (op & 0x10) != 0);
      const std::optional<int> background = MaybeArgument(in, (op & 0x20) != 0);
      if (foreground && background) {
        console::SetColors(*foreground, *background);
      } else if (foreground) {
        console::SetColors(*foreground);
      } else if (background) {
        console::SetBackground(*background);
      }
      break;
    }
    case 2: {
      MayRaise();
      const int row = Argument(in);
      const int column = Argument(in);
      if (const std::optional<int> visible = MaybeArgument(in, (op & 0x10) != 0)) {
        console::MoveCursor(row, column, *visible);
      } else {
        console::MoveCursor(row, column);
      }
      break;
    }
    case 3:
      console::WriteText(TextOf(in));
      break;
    case 4:
      console::WriteLine(TextOf(in));
      break;
    case 5:
      console::WriteNumber(Number(in), (op & 0x10) != 0);
      break;
    case 6:
      console::WriteGlyphs(TextOf(in));
      break;
    case 7: {
      MayRaise();
      const int row = Argument(in);
      const int column = Argument(in);
      const uint8_t code = console::CharAt(row, column);
      const uint8_t stored = console::Screen().At(row, column).character;
      Require(code == (stored == 0 ? 32 : stored), "CharAt is not the code in the cell");
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Redirected writes end up on standard output; the fuzzer reports on standard error.
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) ::dup2(null, STDOUT_FILENO);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  console::ResetScreen(/*redirected=*/(in.Byte() & 1) != 0);
  try {
    while (!in.Empty()) {
      RunOne(in);
      CheckState(console::Screen());
    }
  } catch (const console::RunTimeError& error) {
    // Where the program would end: the report comes from the failing check.
    Require(mayRaise, "an operation without arguments to check raised an error");
    Require(error.number == console::kIllegalFunctionCall,
            "an argument check raised another error than \"Illegal function call\"");
    Require(SameState(before, console::Screen()),
            "an operation that was refused changed the screen");
  }
  console::ResetScreen();
  return 0;
}
