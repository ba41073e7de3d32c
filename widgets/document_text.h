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
// The same in one write with blanks around it: `before` of them, the text,
// and blanks after it up to `width` cells in all. The text's clusters are
// its own: a mark that begins it or a sign that ends it joins no blank.
void WriteDocumentText(console::Screen& screen, std::string_view text, document::Encoding encoding,
                       size_t before, size_t width);

}  // namespace widgets
