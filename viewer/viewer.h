// The text viewer: shows any file of text lines on the full screen, 23 lines
// at a time from any line and any character on, with a position field on
// row 1 and the document title on row 25, until the user presses Esc.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/files.h"
#include "console/key.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "document/line_reader.h"
#include "document/text_search.h"
#include "document/text_space.h"
#include "document/utf8.h"
#include "viewer/line_index.h"
#include "viewer/search.h"
#include "viewer/shown_line.h"
#include "widgets/line_prompt.h"

namespace viewer {

// What the position field shows, and how often the view was drawn.
struct ViewerState {
  int32_t lineCount = 0;
  int32_t topLine = 1;
  int32_t leftColumn = 1;
  int64_t redraws = 0;
  friend bool operator==(const ViewerState&, const ViewerState&) = default;
};

// Shows the file it is handed on `screen`, with the document title on row
// 25, until Esc; on return the file is closed, the line index is freed, the
// screen keeps the last view, colours 7 on 1, cursor hidden. Returns the
// state the view ended in. The lines it reads and lays out are held within
// `texts`.
// The file's lines and the title are read as `encoding` says: a UTF-8
// extract shows, scrolls sideways and is searched in characters.
// `pageStarts` are the lines at which the pages of the file start, in order,
// for the keys that go from page to page. `written`, when it holds lines, is
// where every line of the file starts, known from its writing: the indexing
// pass then counts them without reading the file.
ViewerState TextViewer(console::Screen& screen, base::File viewed, std::string_view documentTitle,
                       console::Keyboard& keyboard, const document::TextSpace& texts,
                       document::Encoding encoding = document::Encoding::kCodePage437,
                       std::span<const int64_t> pageStarts = {}, LineIndex written = {});

// One call of the viewer, phase by phase. TextViewer runs them in order;
// benchmarks and tests drive them one at a time.
class Viewer {
 public:
  static constexpr int kFieldRow = 1;  // the position field, from kFieldColumn on
  static constexpr int kFieldColumn = 60;
  static constexpr int kTitleRow = 25;
  static constexpr int kFirstTextRow = 2;
  static constexpr int kLastTextRow = 24;
  static constexpr int kPageStep = 23;
  static constexpr int kWindowWidth = 80;
  static constexpr int32_t kMaxLeftColumn = 32767;
  // The farthest character of a line the view can show, in its last column.
  static constexpr int64_t kLastReachableColumn = kMaxLeftColumn + kWindowWidth - 1;

  // The colours of the viewer's parts.
  static constexpr console::ColorPair kPreparedColors{console::kBlack, console::kBlue};
  static constexpr console::ColorPair kTextColors{console::kWhite, console::kBlue};
  static constexpr console::ColorPair kTitleColors{console::kBrightWhite, console::kRed};
  // The position field: the line count, then the top line and the left
  // column, told apart by their foregrounds, with colons between them.
  static constexpr console::ColorPair kCountColors{console::kYellow, console::kCyan};
  static constexpr int16_t kColonColor = console::kLightGreen;
  static constexpr int16_t kTopLineColor = console::kRed;
  static constexpr int16_t kLeftColumnColor = console::kBrightWhite;

  // The search: its prompt (and its messages) on row 1 left of the field, in
  // the field's cyan; every place of the text on the text rows highlighted.
  // A field that starts left of column 60 takes the prompt's last columns.
  static constexpr widgets::PromptLayout kPromptLayout{.row = kFieldRow,
                                                       .firstColumn = 1,
                                                       .lastColumn = kFieldColumn - 1,
                                                       .colors = {console::kBlack, console::kCyan}};
  static constexpr console::ColorPair kHighlightColors{console::kBlack, console::kCyan};
  // A match beyond the columns shown is brought in with this many characters before it.
  static constexpr int kSearchContext = 20;
  // The sideways step of ( and ): half the window.
  static constexpr int kHalfWindow = kWindowWidth / 2;
  // The most digits a number typed before g or % takes; the rest are passed over.
  static constexpr size_t kMostNumberDigits = 10;
  // A search that runs this long shows its progress.
  static constexpr std::chrono::milliseconds kProgressAfter{150};

  // Takes the file it shows (read by the CR rule, its texts within `texts`)
  // and prepares the screen it draws on: blank rows, the title row. The
  // search reads the file searchBlockBytes at a time (tests take small
  // blocks, to have many).
  Viewer(console::Screen& screen, base::File viewed, std::string_view documentTitle,
         const document::TextSpace& texts,
         document::Encoding encoding = document::Encoding::kCodePage437,
         size_t searchBlockBytes = FileSearch::kBlockBytes);

  // The indexing pass: every line's start, the count on row 1, one look at
  // the keyboard per line; Esc stops it.
  void IndexLines(console::Keyboard& keyboard);
  // Where every line of the file starts, known beforehand (none: not known):
  // the indexing pass then counts these lines as it would have read them.
  void TakeLineStarts(LineIndex starts) {
    index_ = std::move(starts);
    startsKnown_ = index_.Count() > 0;
  }
  // The lines at which the file's pages start, in order; none at first.
  void SetPageStarts(std::span<const int64_t> starts) {
    pageStarts_.assign(starts.begin(), starts.end());
  }
  // The display phase's set-up, then the first view.
  void StartDisplay();
  // Draws the text rows from the index and the position field after each row.
  void Redraw();
  // Acts on one key; returns whether it asks for a redraw. Esc sets
  // QuitRequested. The search keys read their text from the keyboard, and a
  // search looks at it for Esc; F1's help waits there for the key that
  // closes it. Digits make a number, shown on row 1, for the g or % after
  // them; any other key forgets it, Esc then doing nothing more.
  bool HandleKey(console::Key key, console::Keyboard& keyboard);
  bool QuitRequested() const { return quitRequested_; }
  // Closes the file and frees the line index.
  void Leave();

  const ViewerState& State() const { return state_; }
  // Whether row 1 tells about the last search (until the next key).
  bool ShowsSearchMessage() const { return messageShown_; }
  // The digits typed for a g or % to come, as row 1 shows them.
  std::string_view NumberTyped() const { return numberTyped_; }
  const LineIndex& Index() const { return index_; }
  // Where the last search found its text (or that it found none, or was stopped).
  const SearchResult& LastSearchResult() const { return lastResult_; }

 private:
  void CountKnownLines(console::Keyboard& keyboard);
  void WriteCount(std::string_view count);
  void DrawRow(int row);
  // The window of a row (in span_ or cellSpan_) with every place of the
  // search text in the line in the highlight's colours.
  void WriteHighlighted(bool utf8);
  void WritePositionField();
  // The prompt's columns now: up to column 59, or to the field's start when it is further left.
  widgets::PromptLayout PromptNow() const;
  bool Search(SearchDirection direction, char lead, console::Keyboard& keyboard);
  bool SearchAgain(bool reversed, console::Keyboard& keyboard);
  // fromTopLine: the search looks at the top line itself (a new text forward).
  bool RunSearch(SearchDirection direction, bool fromTopLine, bool highlightChanged,
                 console::Keyboard& keyboard);
  // Moves the view sideways to a match in columns [column, lastColumn];
  // false when it starts beyond kLastReachableColumn, the view then as far
  // as it goes.
  bool BringIntoView(int64_t column, int64_t lastColumn);
  // A message about the search in the prompt's columns, until the next key.
  void ShowSearchMessage(std::string_view message);
  void TypeDigit(char digit);
  // Row 1 as it was before the number; the number, if one was typed.
  std::optional<int64_t> ForgetNumber();
  // The line as the top line, held to the last full view.
  bool GoToLine(int64_t line);
  bool GoToPercent(int64_t percent);
  // To the first line of the page after (steps 1) or before (-1) the one the top line is in.
  bool GoToPage(int steps);
  // The left column that brings the end of the longest line shown into the last column.
  bool ToLongestEnd();
  void ShowHelp(console::Keyboard& keyboard);

  console::Screen& screen_;
  const document::Encoding encoding_;
  document::LineReader reader_;  // the file shown
  LineIndex index_;
  bool startsKnown_ = false;  // index_ was handed over whole
  ViewerState state_;
  bool quitRequested_ = false;
  int fieldColumn_ = kFieldColumn;  // where the position field last started
  // Whether this redraw has written the field yet, and where it left the cursor.
  bool fieldWritten_ = false;
  struct {
    int row = 1, column = 1;
  } afterField_;
  base::Text line_;                        // the line being shown, reused from row to row
  std::array<char, kWindowWidth> span_{};  // a row's window
  std::array<console::CellCharacter, kWindowWidth> cellSpan_{};  // the same for a UTF-8 line
  SearchedLine searched_;  // the units of a row around its window, for the highlight

  FileSearch search_;
  std::optional<document::SearchText> lastSearch_;
  SearchDirection lastDirection_ = SearchDirection::kForward;
  SearchResult lastResult_;
  bool highlighting_ = false;      // the last search's text is highlighted
  bool messageShown_ = false;      // row 1 tells about a search until the next key
  widgets::SavedCells promptRow_;  // row 1's prompt columns as they were before the search
  // The column of a match beyond the view's reach, told once the redraw has
  // put the field where the match's position moves it.
  std::optional<int64_t> unreachedMatch_;
  std::vector<int64_t> pageStarts_;
  base::Text numberTyped_;  // shown in the prompt's columns, over promptRow_
};

}  // namespace viewer
