/*
 * Sends code page 437 text to the screen byte for byte, and reads other text into cells first.
 */
#include "widgets/document_text.h"

#include <algorithm>

#include <string>
#include <vector>

#include "console/screen.h"

namespace widgets {

void WriteDocumentText(console::Screen& screen, std::string_view text,
                       document::Encoding encoding) {
  if (encoding == document::Encoding::kCodePage437) {
    screen.WriteGlyphs(text);
    return;
  }
  // Static, so its storage is reused from call to call; two threads must not be in here at once.
  static std::vector<console::CellCharacter> cells;
  document::CellsOf(text, encoding, screen.Clusters(), cells);
  screen.WriteCharacters(cells);
}

void WriteDocumentText(console::Screen& screen, std::string_view text, document::Encoding encoding,
                       size_t before, size_t width) {
  if (encoding == document::Encoding::kCodePage437) {
    static std::string padded;
    padded.assign(before, ' ');
    padded += text;
    // The max keeps a text longer than `width` whole, since resize alone would cut it.
    padded.resize(std::max(width, padded.size()), ' ');
    screen.WriteGlyphs(padded);
    return;
  }
  static std::vector<console::CellCharacter> cells, padded;
  document::CellsOf(text, encoding, screen.Clusters(), cells);
  padded.assign(before, ' ');
  padded.insert(padded.end(), cells.begin(), cells.end());
  // Counts cells, not bytes: one blank and a wide character make 3, so width 5 adds two.
  padded.resize(std::max(width, padded.size()), ' ');
  screen.WriteCharacters(padded);
}

}  // namespace widgets
