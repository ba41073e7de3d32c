#include "widgets/document_text.h"

#include <vector>

#include "console/screen.h"

namespace widgets {

void WriteDocumentText(console::Screen& screen, std::string_view text,
                       document::Encoding encoding) {
  if (encoding == document::Encoding::kCodePage437) {
    screen.WriteGlyphs(text);
    return;
  }
  static std::vector<console::CellCharacter> cells;
  document::CellsOf(text, encoding, screen.Clusters(), cells);
  screen.WriteCharacters(cells);
}

}  // namespace widgets
