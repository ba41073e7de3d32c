// The page scan: the first reading of the document, which fills the document
// title, the page count and the title table.
#pragma once

namespace app {

// Runs with the document open as file 1. Reads the document title item, then
// every line up to the end of the data, counting page-start lines (the first
// 100 of them); a document without any CR is read by the LF rule. Closes
// every file. A document without a page-start line writes "Isn't Kelvarn
// File!" and ends the program.
void ScanPages();

}  // namespace app
