// The page picker: the framed list of page titles on the right half of the
// screen, with its highlight bar, scrolling and marks, and the key help on row 25.
#pragma once

#include <cstdint>

#include "app/state.h"

namespace picker {

// The longest title shown; longer ones are cut so that the frame ends by column 80.
inline constexpr int kShownTitleLength = 31;
// The longest document title shown on row 25, so that the key help fits after it.
inline constexpr int kShownDocumentTitleLength = 39;

// Clears the marks of pages 1..pageCount, draws the status line, the frame and
// the list, and handles keys until Enter or Esc. Hands back in exitKey the
// KeyCode of the last key (13 or 27), in marks the marks of pages 1..pageCount
// (-1 marked) and in markedCount their number, at least 1: leaving with
// nothing marked marks the current page. White on black is set on return.
// Reads the document title from the program state.
void PagePicker(int16_t& topRow, int16_t& bottomRow, int16_t& column, int16_t& normalFg,
                int16_t& normalBg, int16_t& highlightFg, int16_t& highlightBg, int16_t& markFg,
                int16_t& exitKey, int16_t& pageCount, int16_t& markedCount,
                const app::TitleTable& titles, app::MarkTable& marks);

}  // namespace picker
