// The program state that lives for the whole run: the document's file name,
// its title, the page count, the title table and the mark table.
#pragma once

#include <array>
#include <cstdint>

#include "console/screen.h"

namespace app {

inline constexpr int kMaxPages = 100;

using TitleTable = std::array<console::Text, kMaxPages + 1>;  // entries 0-100; 0 stays empty
using MarkTable = std::array<int16_t, kMaxPages + 1>;         // 0 not marked, -1 marked

struct ProgramState {
  console::Text fileName;
  console::Text documentTitle;
  int16_t pageCount = 0;
  TitleTable titles{};
  MarkTable marks{};
};

ProgramState& State();

}  // namespace app
