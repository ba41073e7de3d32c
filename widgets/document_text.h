// A document's text on the cell screen, read as the document is read.
#pragma once

#include <string_view>

#include "console/screen.h"
#include "document/utf8.h"

namespace widgets {

// Writes a document's text as glyphs, no code acting (Screen::WriteGlyphs,
// Screen::WriteCharacters): one cell a byte of an 8-bit text; a cell a
// cluster of a UTF-8 one, two for a wide character. The fit rule counts
// the cells.
void WriteDocumentText(console::Screen& screen, std::string_view text, document::Encoding encoding);

}  // namespace widgets
