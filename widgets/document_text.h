// A document's text on the cell screen, read as the document is read.
#pragma once

#include <string_view>

#include "console/screen.h"
#include "document/utf8.h"

namespace widgets {

// Writes a document's text as glyphs, one cell a character: no code acts
// (Screen::WriteGlyphs, Screen::WriteCharacters). The fit rule counts characters.
void WriteDocumentText(console::Screen& screen, std::string_view text, document::Encoding encoding);

}  // namespace widgets
