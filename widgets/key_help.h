// A screen's keys shown over it: a framed box of rows, each some keys and
// what they do, drawn inside the rows and in the colours the screen gives.
// The next key takes it away, and the screen is then as it was: its cells,
// cursor and colours.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "console/keyboard.h"
#include "console/screen.h"

namespace widgets {

struct KeyHelpRow {
  std::string_view keys;
  std::string_view action;
};

// The rows the box stands within, and its colours.
struct KeyHelpLayout {
  int16_t firstRow;
  int16_t lastRow;
  console::ColorPair colors;
};

// What the box says under its rows.
inline constexpr std::string_view kKeyHelpClosing = "Any key closes this help.";

// Draws the box centred in the layout's rows and across the screen, the
// title in its top edge and kKeyHelpClosing last (rows that do not fit are
// left out, the last first), waits for a key, which goes, and puts the
// screen back.
void ShowKeyHelp(console::Screen& screen, const KeyHelpLayout& layout, std::string_view title,
                 std::span<const KeyHelpRow> rows, console::Keyboard& keyboard);

}  // namespace widgets
