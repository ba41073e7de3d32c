// Fuzz target: the page picker under any titles and any key stream, called
// again after every Enter as the main loop does. Each call must come back with
// Enter or Esc, `markedCount` equal to the number of pages marked among 1..N
// and at least 1, the mark table untouched outside 1..N, white on black set
// and the cursor on the screen.
//
// Input: an options byte (bit 0: a window and column of the input's choosing
// instead of the main loop's), the layout bytes when asked for, the page count
// byte (1 + b % 100), the document title and then N page titles (each a length
// byte, mod 48, and its codes), then keys: a byte 0 takes the next byte as the
// scan code of an extended key, any other byte is that character. Two Escs
// end the stream.
#include <cstdint>
#include <string>
#include <vector>

#include "console/error.h"
#include "console/screen.h"
#include "document/pages.h"
#include "fuzz_support.h"
#include "picker/picker.h"
#include "tests/support/scripted_keyboard.h"

namespace {

using console::Text;
using fuzz::Bytes;
using fuzz::Fail;
using fuzz::Require;

// Marks outside 1..N hold this; the picker must leave them alone.
constexpr int16_t kUntouched = 0x5a5a;

Text TitleOf(Bytes& in) {
  return Text(in.Take(in.Byte() % 48));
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
  const int16_t pageCount = static_cast<int16_t>(1 + in.Byte() % document::kMaxPages);

  const Text documentTitle = TitleOf(in);
  document::TitleTable titles{};
  for (int p = 1; p <= pageCount; ++p) titles[p] = TitleOf(in);
  test::Keys keys = fuzz::KeysOf(in, SIZE_MAX);
  // The first closes a search prompt the keys left open; the second (or the
  // first, when none is open) leaves.
  keys.push_back(console::keys::kEsc);
  keys.push_back(console::keys::kEsc);

  console::ResetScreen();
  test::ScriptedKeyboard keyboard(std::move(keys));
  document::MarkTable marks;
  marks.fill(kUntouched);
  try {
    for (;;) {
      picker::Result result{0, -1};
      picker::PagePicker(layout, documentTitle, pageCount, titles, marks, keyboard, result);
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
      const console::ScreenState& screen = console::Screen();
      Require(screen.foreground == picker::kColorsOnReturn.foreground &&
                  screen.background == picker::kColorsOnReturn.background,
              "the picker did not leave white on black set");
      Require(screen.row >= 1 && screen.row <= console::kRows && screen.column >= 1 &&
                  screen.column <= console::kColumns + 1,
              "the picker left the cursor off the screen");
      if (exitKey == esc) break;
    }
  } catch (const console::RunTimeError&) {
    // Where the program would end: the picker's own calls are all in range.
    Fail("the picker raised a run-time error");
  } catch (const console::NormalEnd&) {
    Fail("the picker read keys after the Esc that ends the stream");
  }
  return 0;
}
