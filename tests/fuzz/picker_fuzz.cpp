// Fuzz target: the page picker under any titles, code page 437 or UTF-8, and
// any key stream, called again after every Enter as the main loop does. Each
// call must come back with Enter or Esc, `markedCount` equal to the number of
// pages marked among 1..N and at least 1, the mark table untouched outside
// 1..N, white on black set and the cursor on the screen. The screen it leaves
// shows on row 25 the document title's first 39 columns and the key help,
// and in the window consecutive pages' titles, each its first 31 columns of
// whole units (read by fuzz/utf8_text.h with the Unicode rules: clusters in
// one cell, wide characters in two, so a title cut inside a cluster or a
// wide character shows), padded to the longest, then blank rows below the
// last page. F1's help gives back the screen it found before the list's
// next key.
//
// Input: an options byte (bit 0: a window and column of the input's choosing
// instead of the main loop's; bit 1: the titles are UTF-8, each one's bytes
// made by fuzz::Utf8TextOf from the input's; bits 2 and 3 both: a long
// list), the layout bytes when asked for, the page count byte (1 + b % 100),
// or for a long list two bytes (101 + w % 100: 101 to 200 pages, past 100
// and no longer, as every page costs time in every call) and the byte of the
// titles given (1 + b % 100, standing over and over for pages 1..N), the
// document title and then the page titles given (N, or those of a long
// list; each a length byte, mod 48, or mod 96 for UTF-8, and its bytes),
// then keys (fuzz::KeysOf). Two Escs end the stream.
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
constexpr int8_t kUntouched = 0x5a;
// Entries past the last page's mark.
constexpr size_t kSpareMarks = 8;
constexpr int kLongestList = 200;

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
// showing pages first, first + 1, ... for some first page. Page p shows
// shown[(p - 1) % given + 1].
void CheckScreen(const console::Screen& screen, const picker::Layout& layout,
                 std::u32string_view documentTitle, int pageCount,
                 const std::vector<std::u32string>& shown, int given) {
  const int help = 2 + int(documentTitle.size());
  Require(Shows(screen, console::kRows, 1, U" ", 0) &&
              Shows(screen, console::kRows, 2, documentTitle, 0) &&
              Shows(screen, console::kRows, help, kKeyHelp,
                    console::kColumns + 1 - help - kKeyHelp.size()),
          "row 25 does not show the document title's first 39 columns and the key help");
  size_t longest = 0;
  for (int p = 1; p <= std::min(pageCount, given); ++p)
    longest = std::max(longest, shown[p].size());
  const int rows = layout.bottomRow - layout.topRow + 1;
  auto rowShows = [&](int row, int page) {
    if (page > pageCount) return Shows(screen, row, layout.column, U"", longest + 2);
    const std::u32string& title = shown[size_t((page - 1) % given + 1)];
    return screen.At(row, layout.column).character == ' ' &&
           Shows(screen, row, layout.column + 1, title, longest + 1 - title.size());
  };
  for (int first = 1; first <= std::max(1, pageCount - rows + 1); ++first) {
    int row = layout.topRow;
    while (row <= layout.bottomRow && rowShows(row, first + row - layout.topRow)) ++row;
    if (row > layout.bottomRow) return;
  }
  Fail("the window does not show consecutive pages' titles, each its first 31 columns");
}

// The key stream, which also watches F1's help: the screen as the help found
// it must be back when the picker asks for the key after the one that closed
// it (unless row 25 told about a search, which the key that opens the help
// takes away first).
class HelpWatchingKeyboard final : public console::Keyboard {
 public:
  HelpWatchingKeyboard(test::Keys keys, const console::Screen& screen,
                       const std::u32string& normalStatus)
      : keys_(std::move(keys)), screen_(screen), normalStatus_(normalStatus) {}

  console::Key ReadKey() override { return keys_.ReadKey(); }
  console::Key AwaitKey() override {
    if (phase_ == Phase::kClosed) {
      const console::ScreenState& now = screen_.State();
      Require(now.cells == found_.cells && now.row == found_.row && now.column == found_.column &&
                  now.foreground == found_.foreground && now.background == found_.background,
              "the key help did not leave the screen as it found it");
    }
    const console::Key key = keys_.AwaitKey();
    const bool mayOpen = phase_ == Phase::kNone || phase_ == Phase::kClosed;
    phase_ = phase_ == Phase::kShown ? Phase::kClosed : Phase::kNone;
    if (mayOpen && key == console::Key::Extended(console::ScanCode::kF1)) {
      // With a search's message on row 25 the help may open after it has
      // gone: the next key may be the help's own, and is no F1 of the list.
      phase_ = Phase::kUnknown;
      if (Shows(screen_, console::kRows, 1, normalStatus_, 0)) {
        found_ = screen_.State();
        phase_ = Phase::kShown;
      }
    }
    return key;
  }
  int64_t QuietLooks() override { return keys_.QuietLooks(); }
  void SkipLooks(int64_t n) override { keys_.SkipLooks(n); }

 private:
  // kShown: F1 was handed out, the help's own key comes next; kClosed: the
  // help has had its key; kUnknown: F1 was handed out on another row 25
  // (a message, or the prompt, which takes F1 as no key of its own).
  enum class Phase { kNone, kShown, kClosed, kUnknown };
  test::ScriptedKeyboard keys_;
  const console::Screen& screen_;
  const std::u32string& normalStatus_;
  Phase phase_ = Phase::kNone;
  console::ScreenState found_;
};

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
  const bool longList = (options & 12) == 12;
  const int pageCount = longList ? 101 + in.Word() % (kLongestList - 100) : 1 + in.Byte() % 100;
  const int given = longList ? 1 + in.Byte() % 100 : pageCount;

  // The titles given, and what the screen is to show of them, read here on
  // their own; all kept from input to input for their room.
  static Text documentTitle;
  static std::vector<Text> givenTitles(101);
  static document::TitleTable titles;
  static std::u32string shownDocumentTitle;
  static std::vector<std::u32string> shown(101);
  console::Screen screen;
  TitleOf(in, encoding, documentTitle);
  for (int p = 1; p <= given; ++p) TitleOf(in, encoding, givenTitles[p]);
  titles.Clear();
  for (int p = 1; p <= pageCount; ++p) titles.Add(givenTitles[size_t((p - 1) % given + 1)]);
  fuzz::CellsOf(documentTitle, encoding, picker::kShownDocumentTitleLength, screen.Clusters(),
                shownDocumentTitle);
  for (int p = 1; p <= given; ++p)
    fuzz::CellsOf(givenTitles[p], encoding, picker::kShownTitleLength, screen.Clusters(), shown[p]);
  test::Keys keys = fuzz::KeysOf(in, SIZE_MAX);
  // The first closes a search prompt the keys left open; the second (or the
  // first, when none is open) leaves.
  keys.push_back(console::keys::kEsc);
  keys.push_back(console::keys::kEsc);

  // Row 25 as the picker draws it when it tells about no search.
  static std::u32string normalStatus;
  normalStatus.assign(U" ");
  normalStatus += shownDocumentTitle;
  normalStatus += kKeyHelp;
  normalStatus.resize(console::kColumns, U' ');
  HelpWatchingKeyboard keyboard(std::move(keys), screen, normalStatus);
  static document::MarkTable marks;
  marks.assign(size_t(pageCount) + 1 + kSpareMarks, kUntouched);
  try {
    for (;;) {
      picker::Result result{0, -1};
      picker::PagePicker(screen, layout, documentTitle, pageCount, titles, marks, keyboard, result,
                         encoding);
      const int16_t exitKey = result.exitKey;
      const int markedCount = result.markedCount;
      const int enter = picker::KeyCode(console::keys::kEnter);
      const int esc = picker::KeyCode(console::keys::kEsc);
      Require(exitKey == enter || exitKey == esc,
              "the picker returned on another key than Enter or Esc");
      int marked = 0;
      for (int p = 1; p <= pageCount; ++p) marked += marks[p] != 0;
      Require(markedCount == marked, "markedCount is not the number of marked pages");
      Require(markedCount >= 1, "the picker returned with no page marked");
      Require(marks[0] == kUntouched, "the picker wrote mark 0");
      for (size_t p = size_t(pageCount) + 1; p < marks.size(); ++p)
        Require(marks[p] == kUntouched, "the picker wrote a mark above the page count");
      const console::ScreenState& left = screen.State();
      Require(left.foreground == picker::kColorsOnReturn.foreground &&
                  left.background == picker::kColorsOnReturn.background,
              "the picker did not leave white on black set");
      Require(left.row >= 1 && left.row <= console::kRows && left.column >= 1 &&
                  left.column <= console::kColumns + 1,
              "the picker left the cursor off the screen");
      CheckScreen(screen, layout, shownDocumentTitle, pageCount, shown, given);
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
