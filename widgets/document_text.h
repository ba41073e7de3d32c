// A document's text on the cell screen, read as the document is read.
#pragma once

#include <string_view>

#include "document/utf8.h"

namespace widgets {

// Writes a document's text as glyphs, one cell a character: no code acts
// (console::WriteGlyphs, console::WriteCharacters). The fit rule counts characters.
void WriteDocumentText(std::string_view text, document::Encoding encoding);

}  // namespace widgets
