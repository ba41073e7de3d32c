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
// last column, the cursor visible after the text, and edits the text with
// the keys until Enter or Esc: a printable character (any code from 32 on
// but 127) is added while there is room, Backspace takes off the last one,
// other keys do nothing. Returns the text on Enter, nothing on Esc. The
// cursor's visibility is as it was before; the prompt stays drawn.
std::optional<base::Text> EditLine(console::Screen& screen, const PromptLayout& layout, char lead,
                                   console::Keyboard& keyboard);

// Writes a message over the prompt's columns, cut to them and followed by
// blanks, in the prompt's colours, as glyphs.
void ShowPromptMessage(console::Screen& screen, const PromptLayout& layout,
                       std::string_view message);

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
