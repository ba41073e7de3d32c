// The renderer: compares the console's cells with what the terminal shows and
// builds the bytes of one frame that bring the terminal up to date. It keeps
// its own copy of what it has drawn, so only cells that differ are written,
// colours only when they change, cursor moves only when the next cell is not
// where the cursor already stands; a frame that changes nothing is empty.
// It writes nothing itself (the terminal layer does), so it is testable.
//
// Where the console lies on the terminal:
// - Before full-screen drawing starts (the first ClearScreen), the console's
//   rows are laid over the terminal's so that the console's cursor is the
//   terminal's cursor at start: console row r is terminal row top + r - 1.
//   Only cells the reader has written are drawn; the rest of the terminal is
//   left as it was. A scroll of the console's text window scrolls the terminal
//   from its first row down to console row 24, like ordinary output; when the
//   console's cursor goes below a terminal shorter than 25 rows, the whole
//   terminal scrolls up to keep it in sight.
// - From full-screen drawing on, the console is rows 1-25 and columns 1-80 of
//   the terminal and everything beyond them is cleared. A terminal smaller
//   than 80x25 shows a centred notice instead (the size needed, how to go on
//   and how to leave), until it is large enough again; when the program ends
//   meanwhile, its last word replaces the notice as ordinary output. When
//   rows of the screen have only moved up or down (the viewer's line moves),
//   the terminal scrolls them within a scroll region and only the rows
//   scrolled in and the cells that really changed are written.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "console/glyphs.h"
#include "console/screen.h"

namespace console {

// What is known of the terminal in use.
// The columns the terminal gives a character beyond code page 437 (one for
// most, two for a wide one, none for one that joins the character before
// it), or less than 0 for one it cannot show.
using CharacterColumns = int (*)(char32_t character);

struct TerminalTraits {
  bool utf8 = true;  // glyphs as UTF-8; otherwise their ASCII stand-ins
  // How a character beyond the code page shows, in the cells the screen
  // gives it (two for a wide one): as itself on a UTF-8 terminal that gives
  // it as many columns, with the characters of its cluster when the
  // terminal gives them none; one the terminal gives one column in two
  // cells, then a blank; any other as the stand-in glyph, one a cell.
  // Empty: always as the stand-in.
  CharacterColumns columns = nullptr;
  bool trueColor = false;     // the exact VGA colours as 24-bit colours
  bool boldIsBright = false;  // bright foregrounds through bold (the Linux console)
  bool synchronized = false;  // each frame inside ESC[?2026h ... ESC[?2026l
  // Erasing and scrolling fill with the pen's background (the blanks then
  // need no writing).
  bool eraseKeepsBackground = false;
};

// One frame's content: the cells and the cursor of the console.
struct Frame {
  std::span<const ScreenCell, kCells> cells;
  const ClusterTable* clusters = nullptr;  // the clusters the cells show
  int row = 1;
  int column = 1;  // 81: the pending wrap, shown in column 80
  bool cursorVisible = false;
  uint32_t bells = 0;    // bells rung so far
  uint32_t scrolls = 0;  // scrolls of the text window so far
  bool fullScreen = false;
};

struct TerminalPosition {
  int row = 1;
  int column = 1;
  friend bool operator==(const TerminalPosition&, const TerminalPosition&) = default;
};

// Where the console starts on a terminal whose cursor stands at (row, column)
// of `terminalRows` rows: the console's cursor, the terminal row of console
// row 1, and the scrolls of the text window still to be made on the terminal
// (one when the cursor stood on row 25 or below).
struct InlineStart {
  int row = 1;
  int column = 1;
  int topRow = 1;
  int pendingScrolls = 0;
};
InlineStart InlineStartAt(int terminalRow, int terminalColumn);

// The terminal's size below which the notice is shown.
inline constexpr int kNeededRows = kRows;
inline constexpr int kNeededColumns = kColumns;

class Renderer {
 public:
  explicit Renderer(TerminalTraits traits = {});

  const TerminalTraits& traits() const { return traits_; }
  void SetSize(int rows, int columns);
  // Sets the console's place before full-screen drawing (see InlineStartAt)
  // and the counters already seen, so that earlier bells and scrolls are not
  // played again.
  void SetInline(const InlineStart& start, uint32_t scrolls, uint32_t bells);
  // Forgets what the terminal shows: the next full-screen frame clears it and
  // draws everything (after a resize, or when the reader continues after a
  // stop). Colours and cursor position are sent again, and the cursor is
  // taken to be hidden.
  void Invalidate();

  // Appends the frame's bytes to `out`; nothing when nothing has changed.
  void Render(const Frame& frame, std::string& out);

  // The terminal position of the console's cursor.
  TerminalPosition CursorOnTerminal(const Frame& frame) const;
  // Whether the notice of the size needed is shown instead of the screen.
  bool ShowingNotice() const { return showingNotice_; }
  // Whether the console has been drawn as the full screen (rows 1-25).
  bool FullScreen() const { return fullScreen_; }
  // The terminal's width.
  int Columns() const { return columns_; }
  // Whether the next full-screen frame draws everything (after Invalidate or
  // a new size).
  bool RepaintDue() const { return repaint_; }
  // Gives the terminal its whole height to scroll again, before anything but
  // a frame is written (a frame may leave a scroll region set for the next).
  void ReleaseScrollRegion(std::string& out);

  // The end while the notice shows: the notice goes, and the frame's rows
  // above its cursor (and the cursor's own row when the cursor is not in
  // column 1) are written from the top left as ordinary output, each in its
  // colours up to its last cell that is not a blank on black, then a line end
  // in the terminal's own colours. So the shell goes on below them.
  void RenderLastWord(const Frame& frame, std::string& out);

 private:
  struct Cursor {
    int row = 0;     // 0: unknown
    int column = 0;  // 0: unknown
  };

  // Whether each row (1-based) differs from what the terminal shows.
  using ChangedRows = std::array<bool, kRows + 1>;
  ChangedRows FindChangedRows(const Frame& frame) const;
  // `changed`, when given, says which rows differ, so that the others are not compared again.
  // Rows firstRow..lastRow of the frame.
  void DrawCells(const Frame& frame, int topRow, bool everything, const ChangedRows* changed,
                 std::string& out, int firstRow = 1, int lastRow = kRows);
  // Frame rows first..last that are the shown rows k further down (k > 0:
  // moved up) or up (k < 0); k 0 for none. The scroll region is the band and
  // the rows it moves over; the rows it scrolls in are blank.
  struct MovedBand {
    int k = 0;
    int first = 0;
    int last = 0;
    int Top() const { return k > 0 ? first : first + k; }
    int Bottom() const { return k > 0 ? last + k : last; }
    int BlankFrom() const { return k > 0 ? last + 1 : first + k; }
    int BlankTo() const { return k > 0 ? last + k : first - 1; }
  };
  MovedBand FindMovedBand(const Frame& frame, const ChangedRows& changed) const;
  void ScrollBand(const Frame& frame, const MovedBand& band, std::string& out);
  void SetScrollRegion(int top, int bottom, std::string& out);
  // The band scrolled (what the terminal shows has then changed); k 0 for none.
  MovedBand ScrollMovedRows(const Frame& frame, const ChangedRows& changed, std::string& out);
  void MoveTo(int row, int column, bool mayRewrite, std::string& out);
  void SetPen(uint8_t attribute, std::string& out);
  void AppendColor(int color, bool foreground, std::string& out) const;
  // A cell's glyph in `width` columns (2 for a wide character and its right
  // half): a code's UTF-8 or ASCII stand-in, or a character beyond the code
  // page as the terminal shows it.
  void AppendGlyph(CellCharacter character, int width, const ClusterTable* clusters,
                   std::string& out) const {
    if (IsBeyondCodePage(character) || width != 1) [[unlikely]] {
      AppendBeyondCodePage(character, width, clusters, out);
    } else if (traits_.utf8) {
      out += GlyphUtf8(static_cast<uint8_t>(character));
    } else {
      out += GlyphAscii(static_cast<uint8_t>(character));
    }
  }
  void AppendBeyondCodePage(CellCharacter character, int width, const ClusterTable* clusters,
                            std::string& out) const;
  // traits_.columns, asked once a character while it stays in the cache:
  // the locale's answer costs more than the rest of drawing the cell.
  int ColumnsOf(char32_t character) const;
  // Draws frame row r's cell c (and its right half when it is a wide
  // character), at the cursor; returns the columns drawn.
  int DrawCell(const Frame& frame, int r, int c, int columns, std::string& out);
  void ScrollInline(int count, std::string& out);
  void DrawNotice(std::string& out);
  void ShowNotice(std::string& out);
  void RenderFullScreen(const Frame& frame, std::string& out);
  void RenderInline(const Frame& frame, std::string& out);
  void PlaceCursor(const Frame& frame, std::string& out);
  void ResetPen(std::string& out);

  TerminalTraits traits_;
  struct ColumnsSeen {
    char32_t character = ~char32_t{0};  // none
    int columns = 0;
  };
  mutable std::array<ColumnsSeen, 4096> columnsSeen_{};  // by the character's low bits
  int rows_ = kRows;
  int columns_ = kColumns;
  std::array<ScreenCell, kCells> shown_{};
  // Rows whose cells the terminal shows are not known (scrolled in blank):
  // written whole by the next frame.
  std::array<bool, kRows> rowUnknown_{};
  bool fullScreen_ = false;
  bool repaint_ = true;
  bool showingNotice_ = false;
  int inlineTop_ = 1;
  int pendingScrolls_ = 0;
  uint32_t scrolls_ = 0;
  uint32_t bells_ = 0;
  int pen_ = -1;  // attribute the terminal writes with; -1: not one of ours
  // The terminal's scroll region; 0 for its whole height. Not known after a
  // failed write, a stop or a new size: then set before every scroll.
  int regionTop_ = 0;
  int regionBottom_ = 0;
  bool regionKnown_ = true;
  Cursor cursor_;
  bool cursorShown_ = false;
};

}  // namespace console
