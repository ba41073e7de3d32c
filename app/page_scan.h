// The page scan: the first reading of the document, which fills the document
// title, the page count and the title table.
#pragma once

#include "base/files.h"
#include "console/screen.h"

namespace app {

struct ProgramState;

// Reads the document it is handed, open at its first byte, into the state.
// Holds that file for the readings after it and notes its size and last
// writing. Reads the document title item (in UTF-8 text after a byte-order
// mark), then every line up to the end of the data, keeping the title of
// every page-start line; a document without any CR is read by the LF rule.
// Closes the file, and leaves a mark of 0 for every page. A document without
// a page-start line writes "Isn't Kelvarn File!" on `screen` and ends the
// program.
void ScanPages(console::Screen& screen, ProgramState& state, base::File document);

// When the held document has changed (its size or last writing) since its
// page list was made: clears the screen, forgets every mark, makes the list again
// as ScanPages does, and returns true. Otherwise returns false.
bool ListAgainIfChanged(console::Screen& screen, ProgramState& state);

}  // namespace app
