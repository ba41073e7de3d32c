// The page picker: the framed list of page titles on the right half of the
// screen, with its highlight bar, scrolling and marks, and the key help on row 25.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/key.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "document/pages.h"
#include "document/utf8.h"

namespace picker {

// The longest title shown, in columns; longer ones are cut so that the
// frame ends by column 80.
inline constexpr int kShownTitleLength = 31;
// The longest document title shown on row 25, in columns, so that the key
// help fits after it.
inline constexpr int kShownDocumentTitleLength = 39;

// Where the list lies and its colours. Rows topRow..bottomRow are the list
// window, each row's text starts at `column`; the frame lies around them.
struct Layout {
  int16_t topRow;
  int16_t bottomRow;
  int16_t column;
  int16_t normalFg;     // the status line, the frame, the rows, blank mark cells
  int16_t normalBg;     // their background, and the mark symbol's
  int16_t highlightFg;  // the highlight bar
  int16_t highlightBg;
  int16_t markFg;  // the mark symbol
};

// The layout the reader shows its page list in.
inline constexpr Layout kReaderLayout{
    .topRow = 3,
    .bottomRow = 22,
    .column = 46,
    .normalFg = console::kBrightWhite,
    .normalBg = console::kBlue,
    .highlightFg = console::kRed,
    .highlightBg = console::kWhite,
    .markFg = console::kRed,
};

// The colours set when the picker returns.
inline constexpr console::ColorPair kColorsOnReturn{console::kWhite, console::kBlack};

// What the picker hands back, written as it goes.
struct Result {
  int16_t exitKey = 0;  // the KeyCode of the key that ended it: 13 (Enter) or 27 (Esc)
  int markedCount = 0;  // the pages marked, at least 1
};

// A key as the picker reads it, its KeyCode: a character's code, or an
// extended key's scan code. The two share one range, so for the page list's
// first keys a character and an extended key with the same code act alike
// (the table in picker.cpp lists each such pair); the keys added after them
// (PgUp, PgDn, the search's /, n and N, q, F1) are each the one key named.
int KeyCode(console::Key key);

// Clears the marks of pages 1..pageCount, draws on `screen` the status line (the
// document title and the key help), the frame and the list, and handles keys until
// Enter or Esc; / searches the titles from a prompt on the status line, going
// round the list (n again, N backward). Hands back the marks of pages
// 1..pageCount in `marks`, which has an entry for each (-1 marked; no other entry is written),
// and in `result` their number, at least 1 (leaving with nothing marked marks the current page),
// and the KeyCode of every key as soon as it is read. White on black is set on return. The
// titles are read as `encoding` says: their lengths and cuts count the columns they show
// in. A key costs the same on a list of any length; F2 and F3 set every mark.
// q leaves as Esc does, with Esc's KeyCode; F1 shows the keys over the frame's rows.
void PagePicker(console::Screen& screen, const Layout& layout, std::string_view documentTitle,
                int pageCount, const document::TitleTable& titles, document::MarkTable& marks,
                console::Keyboard& keyboard, Result& result,
                document::Encoding encoding = document::Encoding::kCodePage437);

}  // namespace picker
