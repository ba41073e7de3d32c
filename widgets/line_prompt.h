// A prompt on one row of the cell screen: a lead character and a text that
// the keys edit, with the cursor after it; the same columns then carry the
// messages about what the text led to. Saved cells put a row's columns back
// as they were.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/keyboard.h"
#include "console/screen.h"
#include "document/utf8.h"

namespace widgets {

// Where a prompt stands: a row, its first and last columns, its colours.
struct PromptLayout {
  int16_t row;
  int16_t firstColumn;
  int16_t lastColumn;
  console::ColorPair colors;
};

// The longest text a prompt takes: its columns less the lead and the cursor's cell.
constexpr size_t PromptRoom(const PromptLayout& layout) {
  return static_cast<size_t>(layout.lastColumn - layout.firstColumn - 1);
}

// Shows the lead and an empty text in the prompt's columns, blanks up to its
// last column, the cursor visible after the text, and edits the text, in a
// document's encoding, with the keys until Enter or Esc. A character is
// added while the text stays within the room (in the columns it shows in)
// and within document::kMostSearchBytes: in a UTF-8 text any character
// (Key::Unicode among them) as its UTF-8, in an 8-bit one a character that
// code page 437 has (any code from 32 on but 127, or the code that shows a
// typed character or its look-alike) as its code. A character refused (one
// the text cannot hold, one beyond the room) rings the bell. Backspace
// takes off the last unit (a UTF-8 text's last cluster); other keys do
// nothing. Returns the text on Enter, nothing on Esc. The cursor's
// visibility is as it was before; the prompt stays drawn.
std::optional<base::Text> EditLine(console::Screen& screen, const PromptLayout& layout, char lead,
                                   console::Keyboard& keyboard,
                                   document::Encoding encoding = document::Encoding::kCodePage437);

// Writes a message in a document's encoding over the prompt's columns, cut
// to them and followed by blanks, in the prompt's colours, as glyphs.
void ShowPromptMessage(console::Screen& screen, const PromptLayout& layout,
                       std::string_view message,
                       document::Encoding encoding = document::Encoding::kCodePage437);

// The cells of a row's columns (first to last) of a screen, to be written
// back to it later.
class SavedCells {
 public:
  SavedCells() = default;
  SavedCells(console::Screen& screen, int row, int firstColumn, int lastColumn);
  // Writes the cells back with the colours each had (codes as glyphs).
  // Leaves the colours of the last cell set.
  void Restore() const;
  bool Empty() const { return count_ == 0; }

 private:
  console::Screen* screen_ = nullptr;
  int row_ = 0;
  int firstColumn_ = 0;
  int count_ = 0;
  std::array<console::ScreenCell, console::kColumns> cells_{};
};

}  // namespace widgets
