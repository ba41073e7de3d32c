// Fuzz target: the page picker under any titles, code page 437 or UTF-8, and
// any key stream, called again after every Enter as the main loop does. Each
// call must come back with Enter or Esc, `markedCount` equal to the number of
// pages marked among 1..N and at least 1, the mark table untouched outside
// 1..N, white on black set and the cursor on the screen. The screen it leaves
// shows on row 25 the document title's first 39 characters and the key help,
// and in the window consecutive pages' titles, each its first 31 characters
// (read by fuzz/utf8_text.h, so a title cut inside a character shows), padded
// to the longest, then blank rows below the last page.
//
// Input: an options byte (bit 0: a window and column of the input's choosing
// instead of the main loop's; bit 1: the titles are UTF-8, each one's bytes
// made by fuzz::Utf8TextOf from the input's), the layout bytes when asked
// for, the page count byte (1 + b % 100), the document title and then N page
// titles (each a length byte, mod 48, or mod 96 for UTF-8, and its bytes),
// then keys: a byte 0 takes the next byte as the scan code of an extended
// key, any other byte is that character. Two Escs end the stream.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "console/screen.h"
#include "document/pages.h"
#include "fuzz_support.h"
#include "picker/picker.h"
#include "tests/support/scripted_keyboard.h"
#include "utf8_text.h"

namespace {

using base::Text;
using document::Encoding;
using fuzz::Bytes;
using fuzz::Fail;
using fuzz::Require;

// Marks outside 1..N hold this; the picker must leave them alone.
constexpr int16_t kUntouched = 0x5a5a;

// Into `title`, whose room is kept from input to input.
void TitleOf(Bytes& in, Encoding encoding, Text& title) {
  if (encoding == Encoding::kUtf8) {
    fuzz::Utf8TextOf(in.Take(in.Byte() % 96), title);
  } else {
    title.assign(in.Take(in.Byte() % 48));
  }
}

// Whether the cells from (row, column) on show `text`, then `blanks` blanks.
bool Shows(const console::Screen& screen, int row, int column, std::u32string_view text,
           size_t blanks) {
  const console::ScreenCell* cells = &screen.At(row, column);
  bool same = true;
  for (size_t i = 0; i < text.size(); ++i) same &= cells[i].character == text[i];
  for (size_t i = text.size(); i < text.size() + blanks; ++i) same &= cells[i].character == ' ';
  return same;
}

// The key help after the document title on row 25, as its codes.
constexpr std::u32string_view kKeyHelp = U"   <Home, End, \x19, \x18><Spacebar>Mark/Clear";

// The screen the picker leaves: the status line, and the window's rows
// showing pages first, first + 1, ... for some first page.
void CheckScreen(const console::Screen& screen, const picker::Layout& layout,
                 std::u32string_view documentTitle, int pageCount,
                 const std::vector<std::u32string>& shown) {
  const int help = 2 + int(documentTitle.size());
  Require(Shows(screen, console::kRows, 1, U" ", 0) &&
              Shows(screen, console::kRows, 2, documentTitle, 0) &&
              Shows(screen, console::kRows, help, kKeyHelp,
                    console::kColumns + 1 - help - kKeyHelp.size()),
          "row 25 does not show the document title's first 39 characters and the key help");
  size_t longest = 0;
  for (int p = 1; p <= pageCount; ++p) longest = std::max(longest, shown[p].size());
  const int rows = layout.bottomRow - layout.topRow + 1;
  auto rowShows = [&](int row, int page) {
    if (page > pageCount) return Shows(screen, row, layout.column, U"", longest + 2);
    return screen.At(row, layout.column).character == ' ' &&
           Shows(screen, row, layout.column + 1, shown[page], longest + 1 - shown[page].size());
  };
  for (int first = 1; first <= std::max(1, pageCount - rows + 1); ++first) {
    int row = layout.topRow;
    while (row <= layout.bottomRow && rowShows(row, first + row - layout.topRow)) ++row;
    if (row > layout.bottomRow) return;
  }
  Fail("the window does not show consecutive pages' titles, each its first 31 characters");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  const uint8_t options = in.Byte();
  // The main loop's layout; or any window that keeps the frame on the screen
  // and off row 25 with titles of up to 31 characters.
  picker::Layout layout = picker::kReaderLayout;
  if ((options & 1) != 0) {
    layout.topRow = static_cast<int16_t>(2 + in.Byte() % 22);
    layout.bottomRow = static_cast<int16_t>(layout.topRow + in.Byte() % (24 - layout.topRow));
    layout.column = static_cast<int16_t>(3 + in.Byte() % 44);
  }
  const Encoding encoding = (options & 2) != 0 ? Encoding::kUtf8 : Encoding::kCodePage437;
  const int16_t pageCount = static_cast<int16_t>(1 + in.Byte() % document::kMaxPages);

  // The titles, and what the screen is to show of them, read here on their
  // own; all kept from input to input for their room (the picker reads
  // titles 1..N only).
  static Text documentTitle;
  static document::TitleTable titles;
  static std::u32string shownDocumentTitle;
  static std::vector<std::u32string> shown(document::kMaxPages + 1);
  TitleOf(in, encoding, documentTitle);
  for (int p = 1; p <= pageCount; ++p) TitleOf(in, encoding, titles[p]);
  fuzz::CellsOf(documentTitle, encoding, picker::kShownDocumentTitleLength, shownDocumentTitle);
  for (int p = 1; p <= pageCount; ++p)
    fuzz::CellsOf(titles[p], encoding, picker::kShownTitleLength, shown[p]);
  test::Keys keys = fuzz::KeysOf(in, SIZE_MAX);
  // The first closes a search prompt the keys left open; the second (or the
  // first, when none is open) leaves.
  keys.push_back(console::keys::kEsc);
  keys.push_back(console::keys::kEsc);

  console::Screen screen;
  test::ScriptedKeyboard keyboard(std::move(keys));
  document::MarkTable marks;
  marks.fill(kUntouched);
  try {
    for (;;) {
      picker::Result result{0, -1};
      picker::PagePicker(screen, layout, documentTitle, pageCount, titles, marks, keyboard, result,
                         encoding);
      const int16_t exitKey = result.exitKey, markedCount = result.markedCount;
      const int enter = picker::KeyCode(console::keys::kEnter);
      const int esc = picker::KeyCode(console::keys::kEsc);
      Require(exitKey == enter || exitKey == esc,
              "the picker returned on another key than Enter or Esc");
      int marked = 0;
      for (int p = 1; p <= pageCount; ++p) marked += marks[p] != 0;
      Require(markedCount == marked, "markedCount is not the number of marked pages");
      Require(markedCount >= 1, "the picker returned with no page marked");
      Require(marks[0] == kUntouched, "the picker wrote mark 0");
      for (int p = pageCount + 1; p <= document::kMaxPages; ++p)
        Require(marks[p] == kUntouched, "the picker wrote a mark above the page count");
      const console::ScreenState& left = screen.State();
      Require(left.foreground == picker::kColorsOnReturn.foreground &&
                  left.background == picker::kColorsOnReturn.background,
              "the picker did not leave white on black set");
      Require(left.row >= 1 && left.row <= console::kRows && left.column >= 1 &&
                  left.column <= console::kColumns + 1,
              "the picker left the cursor off the screen");
      CheckScreen(screen, layout, shownDocumentTitle, pageCount, shown);
      if (exitKey == esc) break;
    }
  } catch (const base::RunTimeError&) {
    // Where the program would end: the picker's own calls are all in range.
    Fail("the picker raised a run-time error");
  } catch (const base::NormalEnd&) {
    Fail("the picker read keys after the Esc that ends the stream");
  }
  return 0;
}
