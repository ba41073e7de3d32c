// Fuzz target: the text viewer on any file under any key stream. After every
// key `topLine` lies between 1 and `lineCount` (1 when there are no lines) and
// `leftColumn` is at least 1; after every redraw the position field on row 1
// shows those numbers; on leaving every file is closed.
//
// Input: an options byte (bit 0: run TextViewer whole, all keys in one stream,
// and check the state it leaves; otherwise its phases one by one, checked after
// every key), the document title (a length byte, mod 96, and its codes), the
// file (its length in two bytes, then its bytes), the number of keys typed
// during the indexing pass (phases only), then keys: a byte 0 takes the next
// byte as the scan code of an extended key, any other byte is that character.
// Two Escs end the stream: the first closes a search prompt the keys left
// open, the second (or the first, when none is open) leaves.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "console/error.h"
#include "console/files.h"
#include "console/screen.h"
#include "document/text_space_testing.h"
#include "fuzz_support.h"
#include "tests/support/scripted_keyboard.h"
#include "viewer/viewer.h"

namespace {

using console::Text;
using fuzz::Bytes;
using fuzz::Fail;
using fuzz::Require;
using test::Keys;

constexpr int kFieldRow = viewer::Viewer::kFieldRow;
constexpr int kFieldColumn = viewer::Viewer::kFieldColumn;

void CheckPosition(const viewer::ViewerState& state) {
  Require(state.lineCount >= 0, "the line count is negative");
  if (state.lineCount == 0) {
    Require(state.topLine == 1, "topLine is not 1 in a file without lines");
  } else {
    Require(state.topLine >= 1 && state.topLine <= state.lineCount,
            "topLine is outside 1 to lineCount");
  }
  Require(state.leftColumn >= 1 && state.leftColumn <= viewer::Viewer::kMaxLeftColumn,
          "leftColumn is out of range");
}

// The code a cell shows, as console::CharAt gives it (code 0 as 32), read here
// without the cell screen's argument checks: they are not what this target
// tests, and a call per cell of row 1 after every redraw costs the checks'
// compares, traced for the fuzzer, on every cell.
uint8_t Shown(int row, int column) {
  const uint8_t code = console::Screen().At(row, column).character;
  return code == 0 ? 32 : code;
}

// The position field as a redraw writes it, read back from row 1: it ends by
// column 80, and every cell before it is still a blank of the prepared row,
// unless row 1 tells about a search until the next key.
void CheckPositionField(const viewer::ViewerState& state, bool searchMessage) {
  const Text field = console::NumberText(state.lineCount) + ":" +
                     console::NumberText(state.topLine) + ":" +
                     console::NumberText(state.leftColumn);
  const int start = std::min(kFieldColumn, console::kColumns + 1 - int(field.size()));
  for (size_t i = 0; i < field.size(); ++i) {
    const int column = start + int(i);
    Require(Shown(kFieldRow, column) == static_cast<uint8_t>(field[i]),
            "the position field does not show the viewer's position");
  }
  if (searchMessage) return;
  for (int column = 1; column < start; ++column)
    Require(Shown(kFieldRow, column) == ' ' &&
                console::Screen().At(kFieldRow, column).attribute ==
                    console::AttributeOf(viewer::Viewer::kPreparedColors),
            "row 1 before the position field is not as it was prepared");
}

void CheckScreen() {
  const console::ScreenState& s = console::Screen();
  Require(
      s.row >= 1 && s.row <= console::kRows && s.column >= 1 && s.column <= console::kColumns + 1,
      "the viewer left the cursor off the screen");
}

// TextViewer's phases with a check after every key.
void RunPhases(const Text& path, const Text& title, Keys indexKeys, Keys keys) {
  viewer::Viewer viewer(path, title);
  test::ScriptedKeyboard indexKeyboard(std::move(indexKeys));
  viewer.IndexLines(indexKeyboard);
  Require(viewer.State().lineCount == viewer.Index().Count(),
          "the line count is not the number of lines indexed");
  keys.push_back(console::keys::kEsc);
  keys.push_back(console::keys::kEsc);
  test::ScriptedKeyboard keyboard(std::move(keys));
  viewer.StartDisplay();
  CheckPosition(viewer.State());
  CheckPositionField(viewer.State(), viewer.ShowsSearchMessage());
  for (;;) {
    const int64_t redraws = viewer.State().redraws;
    const bool redraw = viewer.HandleKey(keyboard.AwaitKey(), keyboard);
    CheckPosition(viewer.State());
    CheckScreen();
    if (viewer.QuitRequested()) break;
    if (redraw) {
      viewer.Redraw();
      Require(viewer.State().redraws == redraws + 1, "a redraw was not counted");
      CheckPositionField(viewer.State(), viewer.ShowsSearchMessage());
      CheckScreen();
    }
  }
  viewer.Leave();
  Require(!console::IsOpen(1) && !console::IsOpen(2), "the viewer left a file open");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::MemoryFile file("tmp.kvr");
  Bytes in(data, size);
  const bool whole = (in.Byte() & 1) != 0;
  const Text title(in.Take(in.Byte() % 96));
  file.Write(in.Take(in.Word()));
  const size_t indexKeyCount = whole ? 0 : in.Byte();
  Keys indexKeys = fuzz::KeysOf(in, indexKeyCount);
  Keys keys = fuzz::KeysOf(in, SIZE_MAX);

  console::ResetScreen();
  document::ResetTextSpace();
  try {
    if (whole) {
      keys.push_back(console::keys::kEsc);
      keys.push_back(console::keys::kEsc);
      test::ScriptedKeyboard keyboard(std::move(keys));
      CheckPosition(viewer::TextViewer(file.Path(), title, keyboard));
      CheckScreen();
      Require(!console::IsOpen(1) && !console::IsOpen(2), "the viewer left a file open");
    } else {
      RunPhases(file.Path(), title, std::move(indexKeys), std::move(keys));
    }
  } catch (const console::NormalEnd&) {
    // Whole, the indexing pass may take the closing Esc among its keys; the
    // stream then runs out and the program ends as at the end of redirected input.
    Require(whole, "the viewer read keys after the Esc that ends the stream");
  } catch (const console::RunTimeError&) {
    // Where the program would end; nothing in a viewing of a readable file fails.
    Fail("the viewer raised a run-time error");
  }
  console::CloseAllFiles(/*quietly=*/true);
  return 0;
}
