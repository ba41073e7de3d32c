// The one-row prompt: drawn anew after every key (the renderer sends only the
// cells that changed), read with the keyboard's wait so that typing costs no
// CPU between keys.
#include "widgets/line_prompt.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace widgets {

namespace {

constexpr uint8_t kFirstPrintable = 32;
constexpr uint8_t kDelete = 127;

int Width(const PromptLayout& layout) {
  return layout.lastColumn - layout.firstColumn + 1;
}

// A row of blanks, for the columns after a prompt's text.
constexpr std::array<char, console::kColumns> kBlankCells = [] {
  std::array<char, console::kColumns> blanks{};
  blanks.fill(' ');
  return blanks;
}();
constexpr std::string_view kBlankRow(kBlankCells.data(), kBlankCells.size());

// The text cut to the prompt's columns and blanks after it, as glyphs. Drawn
// after every key, so without a text of its own: the columns fit in the row,
// and the blanks go on where the text stops.
void WriteOver(console::Screen& screen, const PromptLayout& layout, std::string_view text) {
  const size_t width = static_cast<size_t>(Width(layout));
  text = text.substr(0, width);
  screen.SetColors(layout.colors);
  screen.MoveCursor(layout.row, layout.firstColumn);
  screen.WriteGlyphs(text);
  screen.WriteGlyphs(kBlankRow.substr(0, width - text.size()));
}

bool IsPrintable(console::Key key) {
  return key.IsCharacter() && key.Code() >= kFirstPrintable && key.Code() != kDelete;
}

// The foreground and background of an attribute, as SetColors takes them.
console::ColorPair ColorsOf(uint8_t attribute) {
  const int blink = (attribute & 0x80) != 0 ? console::kBlink : 0;
  return {static_cast<int16_t>((attribute & 0x0F) + blink),
          static_cast<int16_t>((attribute >> 4) & 0x07)};
}

}  // namespace

std::optional<base::Text> EditLine(console::Screen& screen, const PromptLayout& layout, char lead,
                                   console::Keyboard& keyboard) {
  const bool wasVisible = screen.State().cursorVisible;
  base::Text text;
  base::Text shown;  // the lead and the text, kept from key to key
  std::optional<base::Text> result;
  for (;;) {
    shown.assign(1, lead);
    shown += text;
    WriteOver(screen, layout, shown);
    screen.MoveCursor(layout.row, layout.firstColumn + 1 + static_cast<int>(text.size()),
                      /*visible=*/1);
    const console::Key key = keyboard.AwaitKey();
    if (key == console::keys::kEnter) {
      result = text;
      break;
    }
    if (key == console::keys::kEsc) break;
    if (key == console::keys::kBackspace) {
      if (!text.empty()) text.pop_back();
    } else if (IsPrintable(key) && text.size() < PromptRoom(layout)) {
      text += static_cast<char>(key.Code());
    }
  }
  screen.MoveCursor(layout.row, layout.firstColumn + 1 + static_cast<int>(text.size()),
                    wasVisible ? 1 : 0);
  return result;
}

void ShowPromptMessage(console::Screen& screen, const PromptLayout& layout,
                       std::string_view message) {
  WriteOver(screen, layout, message);
}

SavedCells::SavedCells(console::Screen& screen, int row, int firstColumn, int lastColumn)
    : screen_(&screen), row_(row), firstColumn_(firstColumn), count_(lastColumn - firstColumn + 1) {
  for (int i = 0; i < count_; ++i) cells_[i] = screen.At(row, firstColumn + i);
}

void SavedCells::Restore() const {
  // One write for each run of cells in the same colours.
  std::array<console::CellCharacter, console::kColumns> run;
  std::array<char, console::kColumns> codes;
  for (int i = 0; i < count_;) {
    int j = i;
    bool beyond = false;  // a character beyond the code page among them
    while (j < count_ && cells_[j].attribute == cells_[i].attribute) {
      run[j - i] = cells_[j].character;
      codes[j - i] = static_cast<char>(run[j - i]);
      beyond = beyond || console::IsBeyondCodePage(run[j - i]);
      ++j;
    }
    screen_->SetColors(ColorsOf(cells_[i].attribute));
    screen_->MoveCursor(row_, firstColumn_ + i);
    if (beyond) {
      screen_->WriteCharacters(std::span(run.data(), size_t(j - i)));
    } else {
      screen_->WriteGlyphs(std::string_view(codes.data(), size_t(j - i)));
    }
    i = j;
  }
}

}  // namespace widgets
