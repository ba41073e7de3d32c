// The terminal control sequences the console writes, named once, and the few
// that take numbers built here, so that the renderer, the terminal's modes and
// the signal-time restore all send the same bytes. Every builder appends to a
// string the caller reuses.
#pragma once

#include <string>
#include <string_view>

namespace console::escapes {

// The control sequence introducer: ESC [.
inline constexpr std::string_view kCsi = "\x1b[";

inline constexpr std::string_view kAutowrapOff = "\x1b[?7l";
inline constexpr std::string_view kAutowrapOn = "\x1b[?7h";
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
// Default colours and no blink or bold: the terminal's own pen.
inline constexpr std::string_view kResetPen = "\x1b[0m";
// The cursor home and the whole screen cleared.
inline constexpr std::string_view kClearAll = "\x1b[H\x1b[2J";
// The row cleared from the cursor to its end, in the pen in use.
inline constexpr std::string_view kClearToEndOfRow = "\x1b[K";
// The screen cleared from the cursor to its end, in the pen in use.
inline constexpr std::string_view kClearBelow = "\x1b[J";
// A line end as ordinary output writes it: column 1 of the next row, the
// whole terminal scrolled up by one at its bottom row.
inline constexpr std::string_view kLineEnd = "\r\n";
// Answered by ESC [ row ; column R.
inline constexpr std::string_view kAskCursorPosition = "\x1b[6n";
// Down one row, scrolling at the bottom margin.
inline constexpr std::string_view kIndex =
    "\x1b"
    "D";
// Up one row, scrolling at the top margin.
inline constexpr std::string_view kReverseIndex =
    "\x1b"
    "M";
// The scroll region back to the whole screen (which also moves the cursor).
inline constexpr std::string_view kResetMargins = "\x1b[r";
inline constexpr std::string_view kBeginSynchronized = "\x1b[?2026h";
inline constexpr std::string_view kEndSynchronized = "\x1b[?2026l";
// What a frame cut short may have left on: synchronized output and a scroll
// region. One literal, so that a signal handler sends it in one write.
inline constexpr std::string_view kEndFrameModes = "\x1b[?2026l\x1b[r";
static_assert(kEndFrameModes.substr(0, kEndSynchronized.size()) == kEndSynchronized &&
              kEndFrameModes.substr(kEndSynchronized.size()) == kResetMargins);
inline constexpr char kBell = '\a';

// A number in decimal, as the sequences' parameters are written. Out of line:
// inlined into the renderer's cell loop, which calls it only when the pen or
// the cursor jumps, it makes every frame slower.
[[gnu::noinline]] inline void AppendNumber(int n, std::string& out) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (count > 0) out += digits[--count];
}

// The cursor to (row, column), 1-based; parameters that are 1 are left out.
inline void AppendCursorPosition(int row, int column, std::string& out) {
  out += kCsi;
  if (row != 1 || column != 1) {
    AppendNumber(row, out);
    if (column != 1) {
      out += ';';
      AppendNumber(column, out);
    }
  }
  out += 'H';
}

// The cursor `count` columns to the right (count 1 is left out).
inline void AppendCursorForward(int count, std::string& out) {
  out += kCsi;
  if (count > 1) AppendNumber(count, out);
  out += 'C';
}

// The scroll region: rows top to bottom, 1-based.
inline void AppendScrollRegion(int top, int bottom, std::string& out) {
  out += kCsi;
  AppendNumber(top, out);
  out += ';';
  AppendNumber(bottom, out);
  out += 'r';
}

}  // namespace console::escapes
