// The one-row prompt: drawn anew after every key (the renderer sends only the
// cells that changed), read with the keyboard's wait so that typing costs no
// CPU between keys.
#include "console/line_prompt.h"

#include <algorithm>

namespace console {

namespace {

constexpr uint8_t kFirstPrintable = 32;
constexpr uint8_t kDelete = 127;

int Width(const PromptLayout& layout) {
  return layout.lastColumn - layout.firstColumn + 1;
}

// The text cut to the prompt's columns and blanks after it, as glyphs.
void WriteOver(const PromptLayout& layout, std::string_view text) {
  Text row(text.substr(0, static_cast<size_t>(Width(layout))));
  row.resize(static_cast<size_t>(Width(layout)), ' ');
  SetColors(layout.colors);
  MoveCursor(layout.row, layout.firstColumn);
  WriteGlyphs(row);
}

bool IsPrintable(Key key) {
  return key.IsCharacter() && key.Code() >= kFirstPrintable && key.Code() != kDelete;
}

// The foreground and background of an attribute, as SetColors takes them.
ColorPair ColorsOf(uint8_t attribute) {
  const int blink = (attribute & 0x80) != 0 ? kBlink : 0;
  return {static_cast<int16_t>((attribute & 0x0F) + blink),
          static_cast<int16_t>((attribute >> 4) & 0x07)};
}

}  // namespace

std::optional<Text> EditLine(const PromptLayout& layout, char lead, Keyboard& keyboard) {
  const bool wasVisible = Screen().cursorVisible;
  Text text;
  std::optional<Text> result;
  for (;;) {
    WriteOver(layout, lead + text);
    MoveCursor(layout.row, layout.firstColumn + 1 + static_cast<int>(text.size()), /*visible=*/1);
    const Key key = keyboard.AwaitKey();
    if (key == keys::kEnter) {
      result = text;
      break;
    }
    if (key == keys::kEsc) break;
    if (key == keys::kBackspace) {
      if (!text.empty()) text.pop_back();
    } else if (IsPrintable(key) && text.size() < PromptRoom(layout)) {
      text += static_cast<char>(key.Code());
    }
  }
  MoveCursor(layout.row, layout.firstColumn + 1 + static_cast<int>(text.size()),
             wasVisible ? 1 : 0);
  return result;
}

void ShowPromptMessage(const PromptLayout& layout, std::string_view message) {
  WriteOver(layout, message);
}

SavedCells::SavedCells(int row, int firstColumn, int lastColumn)
    : row_(row), firstColumn_(firstColumn), count_(lastColumn - firstColumn + 1) {
  for (int i = 0; i < count_; ++i) cells_[i] = Screen().At(row, firstColumn + i);
}

void SavedCells::Restore() const {
  // One write for each run of cells in the same colours.
  for (int i = 0; i < count_;) {
    int j = i;
    std::array<CellCharacter, kColumns> run;
    bool beyond = false;  // a character beyond the code page among them
    while (j < count_ && cells_[j].attribute == cells_[i].attribute) {
      run[j - i] = cells_[j].character;
      beyond = beyond || IsBeyondCodePage(run[j - i]);
      ++j;
    }
    SetColors(ColorsOf(cells_[i].attribute));
    MoveCursor(row_, firstColumn_ + i);
    if (beyond) {
      WriteCharacters(std::span(run.data(), size_t(j - i)));
    } else {
      Text codes(run.begin(), run.begin() + (j - i));
      WriteGlyphs(codes);
    }
    i = j;
  }
}

}  // namespace console
