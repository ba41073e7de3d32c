// The page picker: set-up (marks cleared, status line, frame, list), the key
// loop with its bar moves, scrolls and marks, and the leave action. Every
// drawing goes to the screen the picker is handed; text from the document is written as
// glyphs so that a control code in a title never acts, and counted in the
// columns it shows in.
#include "picker/picker.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "console/glyphs.h"
#include "console/screen.h"
#include "document/text_search.h"
#include "widgets/document_text.h"
#include "widgets/key_help.h"
#include "widgets/key_index.h"
#include "widgets/line_prompt.h"

namespace picker {

namespace {

using base::Text;

constexpr int kStatusRow = console::kRows;
constexpr char kMarkSymbol[] = "\x10";  // code 16, a right-pointing triangle
constexpr char kBlank[] = " ";

using console::box::kBottomLeft;
using console::box::kBottomRight;
using console::box::kHorizontal;
using console::box::kTopLeft;
using console::box::kTopRight;
using console::box::kVertical;

// The key help after the document title on row 25, each piece its own write;
// codes 25 and 24 are the down and up arrows.
constexpr std::string_view kKeyHelp[] = {"   <Home, End, ", "\x19", ", ", "\x18",
                                         "><Spacebar>Mark/Clear"};

enum class Action {
  kLeave,
  kMarkAll,
  kClearAll,
  kFirst,
  kLast,
  kToggleAndDown,
  kDown,
  kUp,
  kPageDown,
  kPageUp,
  kFindTitle,
  kFindTitleAgain,
  kQuit,
  kHelp,
  kFindTitleBackward,
};

struct KeyBinding {
  console::Key key;
  Action action;
};

using console::Key;
using console::ScanCode;
namespace keys = console::keys;

// The keys and what they do. A character and an extended key whose codes
// are equal share a KeyCode and so act alike: each such pair has its rows.
constexpr KeyBinding kKeyBindings[] = {
    {keys::kEnter, Action::kLeave},
    {Key::Extended(ScanCode{13}), Action::kLeave},  // the KeyCode of Enter
    {keys::kEsc, Action::kLeave},
    {Key::Extended(ScanCode::kAltRightBracket), Action::kLeave},  // the KeyCode of Esc, 27
    {keys::kF2, Action::kMarkAll},
    {Key::Character('<'), Action::kMarkAll},  // the KeyCode of F2, 60
    {keys::kF3, Action::kClearAll},
    {Key::Character('='), Action::kClearAll},  // the KeyCode of F3, 61
    {keys::kHome, Action::kFirst},
    {Key::Character('G'), Action::kFirst},  // the KeyCode of Home, 71
    {keys::kEnd, Action::kLast},
    {Key::Character('O'), Action::kLast},  // the KeyCode of End, 79
    {keys::kDown, Action::kDown},
    {Key::Character('P'), Action::kDown},  // the KeyCode of Down, 80
    {keys::kSpace, Action::kToggleAndDown},
    {Key::Extended(ScanCode::kAltD), Action::kToggleAndDown},  // the KeyCode of Space, 32
    {keys::kUp, Action::kUp},
    {Key::Character('H'), Action::kUp},  // the KeyCode of Up, 72
    // Keys beyond those: each is the one key named, not the key of the same
    // KeyCode (capital Q and I, Alt+V, and the scan code 110 do nothing).
    {keys::kPgDn, Action::kPageDown},
    {keys::kPgUp, Action::kPageUp},
    {Key::Character('/'), Action::kFindTitle},
    {Key::Character('n'), Action::kFindTitleAgain},
    {Key::Character('N'), Action::kFindTitleBackward},
    {Key::Character('q'), Action::kQuit},
    {Key::Extended(ScanCode::kF1), Action::kHelp},
};

// The row of the table for the key, or nullptr.
const KeyBinding* BindingOf(Key key) {
  static const widgets::KeyIndex<KeyBinding> kIndex{kKeyBindings};
  return kIndex.Find(key);
}

// What F1 shows, a row for each key or pair of keys above.
constexpr std::string_view kHelpTitle = "Keys of the page list";
constexpr widgets::KeyHelpRow kHelpRows[] = {
    {"Up, Down, H, P", "the page above, below"},
    {"Home, End, G, O", "the first, the last page"},
    {"PgUp, PgDn", "a window's height back, on"},
    {"Space", "mark or clear the page, then down"},
    {"F2, <", "mark every page"},
    {"F3, =", "clear every mark"},
    {"/", "find a title"},
    {"n, N", "the next title with it, round (N back)"},
    {"Enter", "read the marked pages"},
    {"Esc, q", "leave the reader"},
    {"F1", "these keys"},
};

// The way a title search goes round the list.
enum class Way { kForward, kBackward };

class Picker {
 public:
  Picker(console::Screen& screen, const Layout& layout, std::string_view documentTitle,
         int pageCount, int& markedCount, const document::TitleTable& titles,
         document::MarkTable& marks, document::Encoding encoding)
      : screen_(screen),
        encoding_(encoding),
        top_(layout.topRow),
        bottom_(layout.bottomRow),
        column_(layout.column),
        normalFg_(layout.normalFg),
        normalBg_(layout.normalBg),
        highlightFg_(layout.highlightFg),
        highlightBg_(layout.highlightBg),
        markFg_(layout.markFg),
        prompt_{.row = kStatusRow,
                .firstColumn = 1,
                .lastColumn = console::kColumns,
                .colors = {layout.normalFg, layout.normalBg}},
        help_{.firstRow = static_cast<int16_t>(layout.topRow - 1),
              .lastRow = static_cast<int16_t>(layout.bottomRow + 1),
              .colors = {layout.normalFg, layout.normalBg}},
        documentTitle_(documentTitle),
        pages_(pageCount),
        markedCount_(markedCount),
        titles_(titles),
        marks_(marks) {}

  void SetUp() {
    SetAllMarks(0);
    longest_ = 0;
    shownBytes_.resize(size_t(pages_) + 1);
    for (int p = 1; p <= pages_; ++p) {
      const std::string_view shown = ShownTitle(titles_[p]);
      shownBytes_[size_t(p)] = shown.size();
      longest_ = std::max(longest_, Columns(shown));
    }
    DrawStatusLine();
    DrawFrame();
    FillWindow(1);
    page_ = 1;
    row_ = top_;
    DrawBar(row_, page_);
  }

  // Reads keys until Enter or Esc; every KeyCode is stored in exitKey at once.
  void HandleKeys(console::Keyboard& keyboard, int16_t& exitKey) {
    for (;;) {
      const Key key = keyboard.AwaitKey();
      if (key.IsNone()) continue;
      exitKey = static_cast<int16_t>(KeyCode(key));
      // A search's message stands until the next key, whatever that key does.
      if (messageShown_) {
        DrawStatusLine();
        messageShown_ = false;
      }
      const KeyBinding* binding = BindingOf(key);
      if (binding == nullptr) continue;
      if (binding->action == Action::kQuit)  // as Esc
        exitKey = static_cast<int16_t>(KeyCode(keys::kEsc));
      if (binding->action == Action::kQuit || binding->action == Action::kLeave) {
        Leave();
        return;
      }
      Act(binding->action, keyboard);
    }
  }

 private:
  void SetNormalColors() { screen_.SetColors(normalFg_, normalBg_); }

  // What a key that stays in the list does.
  void Act(Action action, console::Keyboard& keyboard) {
    switch (action) {
      case Action::kQuit:
      case Action::kLeave:
        break;  // the list is left before this
      case Action::kMarkAll:
        MarkAll();
        break;
      case Action::kClearAll:
        ClearAll();
        break;
      case Action::kFirst:
        GoFirst();
        break;
      case Action::kLast:
        GoLast();
        break;
      case Action::kToggleAndDown:
        Toggle();
        MoveDown();
        break;
      case Action::kDown:
        MoveDown();
        break;
      case Action::kUp:
        MoveUp();
        break;
      case Action::kPageDown:
        DownTo(std::min(pages_, page_ + WindowRows()));
        break;
      case Action::kPageUp:
        UpTo(std::max(1, page_ - WindowRows()));
        break;
      case Action::kFindTitle:
        FindTitle(keyboard);
        break;
      case Action::kFindTitleAgain:
        if (lastSearch_) FindNextTitle(Way::kForward);
        break;
      case Action::kFindTitleBackward:
        if (lastSearch_) FindNextTitle(Way::kBackward);
        break;
      case Action::kHelp:
        widgets::ShowKeyHelp(screen_, help_, kHelpTitle, kHelpRows, keyboard);
        break;
    }
  }

  // A title as far as the list shows it, and the columns of a text.
  std::string_view ShownTitle(std::string_view title) const {
    return document::FirstColumns(title, kShownTitleLength, encoding_);
  }
  int Columns(std::string_view text) const {
    return static_cast<int>(document::ColumnCount(text, encoding_));
  }
  int WindowRows() const { return bottom_ - top_ + 1; }

  // Each mark touched once: the one pass over the pages a key may make.
  void SetAllMarks(int8_t mark) {
    std::fill(marks_.begin() + 1, marks_.begin() + 1 + pages_, mark);
    markedCount_ = mark != 0 ? pages_ : 0;
  }

  void DrawStatusLine() {
    SetNormalColors();
    screen_.MoveCursor(kStatusRow, 1);
    screen_.WriteText(Text(console::kColumns, ' '));
    screen_.MoveCursor(kStatusRow, 2);
    widgets::WriteDocumentText(
        screen_, document::FirstColumns(documentTitle_, kShownDocumentTitleLength, encoding_),
        encoding_);
    for (std::string_view piece : kKeyHelp) screen_.WriteText(piece);
  }

  // A single-line box around the window, its interior blank; each edge and
  // side is one write. Still in the normal colours.
  void DrawFrame() {
    const int interior = longest_ + 4;
    screen_.MoveCursor(top_ - 1, column_ - 2);
    screen_.WriteText(kTopLeft + Text(interior, kHorizontal) + kTopRight);
    const Text side = kVertical + Text(interior, ' ') + kVertical;
    for (int r = top_; r <= bottom_; ++r) {
      screen_.MoveCursor(r, column_ - 2);
      screen_.WriteText(side);
    }
    screen_.MoveCursor(bottom_ + 1, column_ - 2);
    screen_.WriteText(kBottomLeft + Text(interior, kHorizontal) + kBottomRight);
  }

  // Row text of a page, in whatever colours are set: one blank, the shown
  // title, blanks up to the longest, one blank. Every row text has the same
  // length and covers the one before it.
  void DrawRowText(int r, int page) {
    screen_.MoveCursor(r, column_);
    widgets::WriteDocumentText(screen_, titles_[page].substr(0, shownBytes_[size_t(page)]),
                               encoding_, 1, size_t(longest_) + 2);
  }

  // The mark cell left of the row text; leaves the normal colours set.
  void DrawMarkCell(int r, int page) {
    screen_.MoveCursor(r, column_ - 1);
    if (marks_[page] != 0) {
      screen_.SetColors(markFg_, normalBg_);
      screen_.WriteText(kMarkSymbol);
      SetNormalColors();
    } else {
      SetNormalColors();
      screen_.WriteText(kBlank);
    }
  }

  void DrawBar(int r, int page) {
    screen_.SetColors(highlightFg_, highlightBg_);
    DrawRowText(r, page);
  }

  void RemoveBar(int r, int page) {
    SetNormalColors();
    DrawRowText(r, page);
  }

  // Pages from `first` on, down from the top row, until the window or the
  // pages run out; rows below the last page are not touched.
  void FillWindow(int first) {
    SetNormalColors();
    for (int r = top_, page = first; r <= bottom_ && page <= pages_; ++r, ++page) {
      DrawRowText(r, page);
      DrawMarkCell(r, page);
    }
  }

  // The page a window row shows, or 0 for a row below the last page.
  int PageOnRow(int r) const {
    const int page = page_ + (r - row_);
    return page >= 1 && page <= pages_ ? page : 0;
  }

  void Leave() {
    RemoveBar(row_, page_);
    screen_.SetColors(kColorsOnReturn);
    if (markedCount_ == 0) {
      marks_[page_] = -1;
      markedCount_ = 1;
    }
  }

  // Every page is marked and every row that shows a page gets the symbol.
  // The mark colours stay set.
  void MarkAll() {
    SetAllMarks(-1);
    screen_.SetColors(markFg_, normalBg_);
    for (int r = top_; r <= bottom_; ++r) {
      if (PageOnRow(r) == 0) continue;
      screen_.MoveCursor(r, column_ - 1);
      screen_.WriteText(kMarkSymbol);
    }
  }

  void ClearAll() {
    SetAllMarks(0);
    SetNormalColors();
    for (int r = top_; r <= bottom_; ++r) {
      screen_.MoveCursor(r, column_ - 1);
      screen_.WriteText(kBlank);
    }
  }

  void GoFirst() {
    FillWindow(1);
    page_ = 1;
    row_ = top_;
    DrawBar(row_, page_);
  }

  void GoLast() {
    RemoveBar(row_, page_);
    const int first = std::max(1, pages_ - (bottom_ - top_));
    FillWindow(first);
    page_ = pages_;
    row_ = top_ + pages_ - first;
    DrawBar(row_, page_);
  }

  void Toggle() {
    screen_.MoveCursor(row_, column_ - 1);
    if (marks_[page_] != 0) {
      SetNormalColors();
      screen_.WriteText(kBlank);
      marks_[page_] = 0;
      --markedCount_;
    } else {
      screen_.SetColors(markFg_, normalBg_);
      screen_.WriteText(kMarkSymbol);
      SetNormalColors();
      marks_[page_] = -1;
      ++markedCount_;
    }
  }

  void MoveDown() {
    if (page_ < pages_) DownTo(page_ + 1);
  }
  void MoveUp() {
    if (page_ > 1) UpTo(page_ - 1);
  }

  // The bar moved down to `page` in one step, leaving the screen as the
  // Downs to it would: to a row of the window, or, past the bottom row, with
  // the window scrolled to end at that page; a scroll redraws every row, the
  // bar's row first, then the others bottom to top.
  void DownTo(int page) {
    if (page <= page_) return;
    RemoveBar(row_, page_);
    const bool scrolls = page - page_ > bottom_ - row_;
    row_ = scrolls ? bottom_ : row_ + (page - page_);
    page_ = page;
    DrawBar(row_, page_);
    DrawMarkCell(row_, page_);
    if (!scrolls) return;
    for (int r = bottom_ - 1; r >= top_; --r) {
      DrawRowText(r, page_ - (bottom_ - r));
      DrawMarkCell(r, page_ - (bottom_ - r));
    }
  }

  // The same upward, as the Ups would: past the top row the window scrolls
  // to start at that page, and the rows are redrawn top to bottom.
  void UpTo(int page) {
    if (page >= page_) return;
    RemoveBar(row_, page_);
    const bool scrolls = page_ - page > row_ - top_;
    row_ = scrolls ? top_ : row_ - (page_ - page);
    page_ = page;
    DrawBar(row_, page_);
    DrawMarkCell(row_, page_);
    if (!scrolls) return;
    for (int r = top_ + 1; r <= bottom_; ++r) {
      DrawRowText(r, page_ + (r - top_));
      DrawMarkCell(r, page_ + (r - top_));
    }
  }

  // The search text typed on the status line, then searched for forward.
  void FindTitle(console::Keyboard& keyboard) {
    const std::optional<Text> text = widgets::EditLine(screen_, prompt_, '/', keyboard, encoding_);
    DrawStatusLine();
    if (!text || text->empty()) return;
    lastSearch_.emplace(*text, encoding_);
    FindNextTitle(Way::kForward);
  }

  // The list is a menu: the search goes round it, from the page after the
  // bar (before it, backward) to the end, on from the other end, and last
  // the bar's own page. The bar goes to the page found as the Downs to it
  // (the Ups, above the bar) would take it.
  void FindNextTitle(Way way) {
    const int page = FindRound(way);
    if (page == 0) {
      widgets::ShowPromptMessage(screen_, prompt_, "Not found: " + lastSearch_->Bytes(), encoding_);
      messageShown_ = true;
      SetNormalColors();
    } else if (page > page_) {
      DownTo(page);
    } else {
      UpTo(page);
    }
  }

  // The first page in the search's order whose title holds the text, or 0.
  int FindRound(Way way) const {
    auto holds = [this](int p) { return lastSearch_->IsIn(titles_[p]); };
    if (way == Way::kForward) {
      for (int p = page_ + 1; p <= pages_; ++p)
        if (holds(p)) return p;
      for (int p = 1; p <= page_; ++p)
        if (holds(p)) return p;
    } else {
      for (int p = page_ - 1; p >= 1; --p)
        if (holds(p)) return p;
      for (int p = pages_; p >= page_; --p)
        if (holds(p)) return p;
    }
    return 0;
  }

  console::Screen& screen_;
  const document::Encoding encoding_;  // how the titles are read
  const int top_, bottom_, column_;
  const int normalFg_, normalBg_, highlightFg_, highlightBg_, markFg_;
  const widgets::PromptLayout prompt_;  // the search's prompt and messages on the status line
  const widgets::KeyHelpLayout help_;   // F1's keys, over the frame's rows
  const std::string_view documentTitle_;
  const int pages_;
  int& markedCount_;
  const document::TitleTable& titles_;
  document::MarkTable& marks_;
  int longest_ = 0;                 // the longest shown title
  std::vector<size_t> shownBytes_;  // each page's title as far as the list shows it
  int page_ = 1;                    // the current page
  int row_ = 0;                     // the bar's row
  std::optional<document::SearchText> lastSearch_;
  bool messageShown_ = false;  // the status line tells about a search until the next key
};

}  // namespace

int KeyCode(Key key) {
  return key.Code();
}

void PagePicker(console::Screen& screen, const Layout& layout, std::string_view documentTitle,
                int pageCount, const document::TitleTable& titles, document::MarkTable& marks,
                console::Keyboard& keyboard, Result& result, document::Encoding encoding) {
  Picker picker(screen, layout, documentTitle, pageCount, result.markedCount, titles, marks,
                encoding);
  picker.SetUp();
  picker.HandleKeys(keyboard, result.exitKey);
}

}  // namespace picker
