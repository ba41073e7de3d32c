// The program state that lives for the whole run: the document's file name
// and the file it was found as, its title, the page count, the title table
// and the mark table.
#pragma once

#include <cstdint>
#include <string>

#include "console/screen.h"
#include "document/pages.h"

namespace app {

using document::kMaxPages;
using document::MarkTable;
using document::TitleTable;

struct ProgramState {
  console::Text fileName;
  // The file start-up opened the document as; every extraction opens this
  // same file again.
  std::string documentPath;
  console::Text documentTitle;
  int16_t pageCount = 0;
  TitleTable titles{};
  MarkTable marks{};
};

ProgramState& State();

}  // namespace app
