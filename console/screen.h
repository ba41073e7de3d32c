// The cell screen: the console's 80x25 grid of character cells, its cursor and
// colours, and the writing rules every drawing in the reader relies on (the
// pending wrap after column 80, the fit rule, the line end that scrolls rows
// 1-24, the ten codes that act). It knows nothing of terminals: the terminal
// layer only mirrors this record.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/text.h"
#include "console/cell.h"

namespace console {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
inline constexpr int kWindowRows = 24;  // rows 1-24 scroll; row 25 never does
inline constexpr int kCells = kRows * kColumns;

// Four bytes: the character in the low 24 bits, the attribute in the high 8,
// so that a row of cells is 320 bytes that compare and copy as a block.
struct ScreenCell {
  CellCharacter character : 24 = 32;
  uint32_t attribute : 8 = 7;
  // Both fields at once, as the four bytes they are.
  friend bool operator==(const ScreenCell& a, const ScreenCell& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  }
};
static_assert(sizeof(ScreenCell) == 4);

// What a screen holds. Rows and columns are 1-based; column 81 is the
// pending wrap (the last write filled column 80, the move down has not happened).
struct ScreenState {
  std::array<ScreenCell, kCells> cells{};
  int16_t row = 1;
  int16_t column = 1;
  int16_t foreground = 7;
  int16_t background = 0;
  uint8_t attribute = 7;
  bool cursorVisible = false;
  uint32_t bells = 0;    // bells rung and not yet sounded by the terminal
  uint32_t clears = 0;   // ClearScreen calls so far: the first one starts full-screen drawing
  uint32_t scrolls = 0;  // scrolls of the text window so far

  ScreenCell& At(int r, int c) { return cells[(r - 1) * kColumns + (c - 1)]; }
  const ScreenCell& At(int r, int c) const { return cells[(r - 1) * kColumns + (c - 1)]; }
};

// The 16 PC colours. Foregrounds 16-31 are the same colours blinking.
enum Color : uint8_t {
  kBlack,
  kBlue,
  kGreen,
  kCyan,
  kRed,
  kMagenta,
  kBrown,
  kWhite,
  kGrey,
  kLightBlue,
  kLightGreen,
  kLightCyan,
  kLightRed,
  kLightMagenta,
  kYellow,
  kBrightWhite,
};
inline constexpr int kBlink = 16;  // added to a foreground colour

// A foreground on a background, as a layout names the colours of its parts.
struct ColorPair {
  int16_t foreground;
  int16_t background;
};

// Attribute formula: (background mod 8) * 16 + (foreground mod 16), plus 128
// (blink) when the foreground is 16 or more.
constexpr uint8_t AttributeOf(int foreground, int background) {
  return static_cast<uint8_t>((background % 8) * 16 + (foreground % 16) +
                              (foreground >= 16 ? 128 : 0));
}
constexpr uint8_t AttributeOf(ColorPair colors) {
  return AttributeOf(colors.foreground, colors.background);
}

// The text of a number as WriteNumber writes it, and its width.
base::Text NumberText(int32_t number);
int NumberWidth(int32_t number);

// Standard output when it is not the terminal: what a screen writes then goes
// there as bytes instead of into its cells, collected and written in large
// pieces. Line ends become CR LF; characters are written as UTF-8.
class RedirectedOutput {
 public:
  RedirectedOutput() = default;
  RedirectedOutput(const RedirectedOutput&) = delete;
  RedirectedOutput& operator=(const RedirectedOutput&) = delete;
  ~RedirectedOutput() { Flush(); }

  // A text's bytes, a CR or an LF each as CR LF.
  void WriteText(std::string_view text);
  // Codes below 128 as they are, the others as the characters they show (a
  // cluster's from the table, a wide character's right half none).
  void WriteCharacters(std::span<const CellCharacter> characters, const ClusterTable& clusters);
  // Bytes as they go out, `times` times over: what a drawing repeated for
  // every line writes (the bar) costs the writing of its bytes, from one
  // block of copies made once for them.
  void WriteRepeated(std::string_view bytes, size_t times);
  // Writes what is still held.
  void Flush();
  // Whether bytes were given up because standard output took none of them.
  bool Lost() const { return lost_; }
  // What is held, taken instead of written: the bytes a drawing writes,
  // learned on a screen of its own.
  std::string Take() { return std::exchange(pending_, {}); }

 private:
  void FlushWhenFull();
  // Writes the bytes to standard output, tried again as long as it takes some.
  void WriteOut(std::string_view bytes);

  std::string pending_;
  bool lost_ = false;
  // Copies of the bytes last repeated, as many as one write takes.
  std::string repeated_;
  size_t repeatedSize_ = 0;  // the size of one copy
};

// The cell screen and its operations. Every drawing is handed the screen it
// draws on; the terminal mirrors the one the program shows. A copy is a
// snapshot of the cells, cursor and colours that writes to the same
// redirected output.
class Screen {
 public:
  // Blank cells in white on black, the cursor at row 1, column 1, hidden,
  // colours 7 on 0. Given `redirected`, written texts go there instead of
  // into the cells.
  explicit Screen(RedirectedOutput* redirected = nullptr) : redirected_(redirected) {}

  const ScreenState& State() const { return state_; }
  const ScreenCell& At(int row, int column) const { return state_.At(row, column); }
  // The cells as they are, for what fills them beside the writing rules (a
  // backdrop image).
  ScreenCell& At(int row, int column) { return state_.At(row, column); }
  std::array<ScreenCell, kCells>& Cells() { return state_.cells; }
  bool Redirected() const { return redirected_ != nullptr; }
  // The clusters its cells show, which a copy shares (a number stays its
  // cluster's). Made when first asked for, so that a screen takes no memory
  // before the program can report that there is none.
  ClusterTable& Clusters() {
    if (!clusters_) clusters_ = std::make_shared<ClusterTable>();
    return *clusters_;
  }
  const ClusterTable& Clusters() const { return clusters_ ? *clusters_ : kNoClusters; }
  // Where written texts go instead of the cells, if anywhere.
  RedirectedOutput* Redirection() const { return redirected_; }
  // Puts the cursor where writing is to go on, without the checks of a move:
  // where the terminal's cursor stands at start (column 81: the pending wrap).
  void PlaceCursor(int row, int column);

  void ClearScreen();
  // Foreground 0-31, background 0-15; any other value is "Illegal function
  // call". SetColors with one colour sets the foreground only, SetBackground the
  // background only.
  void SetColors(int foreground, int background,
                 std::source_location where = std::source_location::current());
  void SetColors(int foreground, std::source_location where = std::source_location::current());
  void SetBackground(int background, std::source_location where = std::source_location::current());
  void SetColors(ColorPair colors, std::source_location where = std::source_location::current()) {
    SetColors(colors.foreground, colors.background, where);
  }
  // Row 1-25, column 1-80; visible 0 hides the cursor, 1 shows it, and
  // without it the cursor's visibility stays as it is.
  void MoveCursor(int row, int column,
                  std::source_location where = std::source_location::current());
  void MoveCursor(int row, int column, int visible,
                  std::source_location where = std::source_location::current());
  void WriteText(std::string_view text);
  void WriteLine(std::string_view text);
  // A sign character (blank or minus), the digits, one blank.
  void WriteNumber(int32_t number, bool lineEnd);
  // Writes every code of the text as its glyph: no code acts. The fit rule, the
  // pending wrap and the line end before a character hold as for WriteText.
  // Text that comes from a document reaches the screen through this.
  void WriteGlyphs(std::string_view text);
  // The same for cells of characters (a UTF-8 text's): a wide character is
  // two, itself and kContinuation, and the fit rule counts cells. One whose
  // right half would fall on the next row shows as kStandInCode in column
  // 80 and its right half goes; a right half at the start of the write (its
  // character not in it) is a blank. Whatever the write leaves of a wide
  // character it covers half of becomes a blank. With standard output
  // redirected they go there as UTF-8: codes below 128 as they are, the
  // others as the characters they show.
  void WriteCharacters(std::span<const CellCharacter> characters);
  // The code shown in a cell; code 0 reads as 32, and a character beyond the
  // code page as kStandInCode (console/glyphs.h).
  uint8_t CharAt(int row, int column,
                 std::source_location where = std::source_location::current()) const;

  // Writes what is still held for the redirected standard output.
  void FlushRedirectedOutput();
  // Whether some of what went to standard output never got there.
  bool RedirectedOutputLost() const;

 private:
  void BlankRow(int row);
  void ScrollWindow();
  void LineEnd();
  void ApplyFitRule(size_t length);
  // Stores a run of ordinary codes or characters from the cursor on, row by row.
  template <class Character>
  void PutRun(const Character* characters, size_t count);
  void BlankCutHalves(int row, int first, int last, bool firstWasRightHalf);
  void Act(uint8_t code);
  void Write(std::string_view text, bool codesAct);

  ScreenState state_;
  RedirectedOutput* redirected_ = nullptr;
  static inline const ClusterTable kNoClusters;
  std::shared_ptr<ClusterTable> clusters_;
};

}  // namespace console
