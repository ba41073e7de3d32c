// The program state that lives for the whole run: the document's file name
// and the file it was found as (held open once the page list is made), its
// title, how its text is read, the page count, the title table, the mark
// table and the space for the texts held. Start-up makes it and hands it on.
#pragma once

#include <cstdint>
#include <string>

#include "base/files.h"
#include "base/text.h"
#include "document/pages.h"
#include "document/text_space.h"
#include "document/utf8.h"

namespace app {

using document::MarkTable;
using document::TitleTable;

struct ProgramState {
  base::Text fileName;
  // The name as typed: what the error report calls the document.
  base::Text typedName;
  // The path start-up found the document as.
  std::string documentPath;
  // The document's file, held from the page scan on: every reading after it
  // reads this file, whatever the path leads to by then.
  base::HeldFile document;
  // The file's size and last writing when the page list was made from it.
  base::FileStamp listed;
  base::Text documentTitle;
  // How the document's text (and its extract's) is read: found by the page scan.
  document::Encoding encoding = document::Encoding::kCodePage437;
  // Every page of the document: its count, titles and marks (an entry a
  // page, and entry 0).
  int pageCount = 0;
  TitleTable titles;
  MarkTable marks;
  // Where the titles are held, and every line read beside them.
  document::TextSpace texts;
};

}  // namespace app
