// The one-row prompt: drawn anew after every key (the renderer sends only the
// cells that changed), read with the keyboard's wait so that typing costs no
// CPU between keys.
#include "widgets/line_prompt.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/glyphs.h"
#include "document/text_search.h"

namespace widgets {

namespace {

constexpr uint8_t kFirstPrintable = 32;
constexpr uint8_t kDelete = 127;
constexpr std::string_view kBell = "\a";

int Width(const PromptLayout& layout) {
  return layout.lastColumn - layout.firstColumn + 1;
}

// A row of blanks, for the columns after a prompt's text.
constexpr std::array<char, console::kColumns> kBlankCells = [] {
  std::array<char, console::kColumns> blanks{};
  blanks.fill(' ');
  return blanks;
}();
constexpr std::string_view kBlankRow(kBlankCells.data(), kBlankCells.size());

// The text cut to the prompt's columns and blanks after it, as glyphs.
// Drawn after every key, so without a text of its own: the columns fit in the
// row, and the blanks go on where the text stops.
void WriteOver(console::Screen& screen, const PromptLayout& layout, std::string_view text,
               document::Encoding encoding) {
  const size_t width = static_cast<size_t>(Width(layout));
  text = document::FirstColumns(text, width, encoding);
  screen.SetColors(layout.colors);
  screen.MoveCursor(layout.row, layout.firstColumn);
  size_t columns = text.size();
  if (encoding == document::Encoding::kUtf8) {
    static std::vector<console::CellCharacter> cells;
    document::CellsOf(text, encoding, screen.Clusters(), cells);
    screen.WriteCharacters(cells);
    columns = cells.size();
  } else {
    screen.WriteGlyphs(text);
  }
  screen.WriteGlyphs(kBlankRow.substr(0, width - columns));
}

bool IsPrintable(console::Key key) {
  return (key.IsCharacter() && key.Code() >= kFirstPrintable && key.Code() != kDelete) ||
         key.IsUnicode();
}

// Into `longer`, the text with a typed character added, as the encoding has
// it; false for one it cannot hold.
bool WithCharacter(const base::Text& text, console::Key key, document::Encoding encoding,
                   base::Text& longer) {
  longer = text;
  if (encoding == document::Encoding::kUtf8) {
    console::AppendUtf8(key.IsUnicode() ? key.CodePoint() : console::kGlyphs[key.Code()], longer);
  } else if (key.IsUnicode()) {
    const std::optional<uint8_t> code = console::CodeOfCharacter(key.CodePoint());
    if (!code) return false;
    longer += static_cast<char>(*code);
  } else {
    longer += static_cast<char>(key.Code());
  }
  return true;
}

// The text without its last unit.
void TakeOffLast(base::Text& text, document::Encoding encoding) {
  if (encoding == document::Encoding::kCodePage437) {
    if (!text.empty()) text.pop_back();
    return;
  }
  size_t last = 0;
  for (size_t i = 0; i < text.size();) {
    last = i;
    i += document::NextCluster(text.data() + i, text.size() - i).length;
  }
  text.resize(last);
}

// The foreground and background of an attribute, as SetColors takes them.
console::ColorPair ColorsOf(uint8_t attribute) {
  const int blink = (attribute & 0x80) != 0 ? console::kBlink : 0;
  return {static_cast<int16_t>((attribute & 0x0F) + blink),
          static_cast<int16_t>((attribute >> 4) & 0x07)};
}

// A text being edited and the cells that show it: an 8-bit text's codes, or
// a UTF-8 text's own clusters (nothing of it joins the lead before it), read
// once for each change, not again for each key.
class EditedText {
 public:
  // Room for the longest text at once, not again for each key.
  EditedText(console::ClusterTable& clusters, document::Encoding encoding)
      : clusters_(clusters), encoding_(encoding) {
    text_.reserve(document::kMostSearchBytes);
    longer_.reserve(document::kMostSearchBytes + 4);
    if (encoding_ == document::Encoding::kUtf8) {
      cells_.reserve(console::kColumns);
      longerCells_.reserve(console::kColumns);
    }
  }

  const base::Text& Text() const { return text_; }
  size_t Columns() const {
    return encoding_ == document::Encoding::kUtf8 ? cells_.size() : text_.size();
  }
  // Adds a typed character when the text can hold it and then fits in
  // `room` columns and the text's bytes.
  bool Add(console::Key key, size_t room) {
    if (!WithCharacter(text_, key, encoding_, longer_)) return false;
    if (longer_.size() > document::kMostSearchBytes) return false;
    if (encoding_ == document::Encoding::kCodePage437) {
      if (longer_.size() > room) return false;
      text_.swap(longer_);
      return true;
    }
    // Only the last cluster can take what is added: those before it stay.
    const Tail tail = ReadTail(longer_, last_, longerCells_);
    if (last_.cellsBefore + longerCells_.size() > room) return false;
    text_.swap(longer_);
    cells_.resize(last_.cellsBefore);
    cells_.insert(cells_.end(), longerCells_.begin(), longerCells_.end());
    last_ = tail;
    return true;
  }
  void TakeOffLast() {
    widgets::TakeOffLast(text_, encoding_);
    if (encoding_ == document::Encoding::kCodePage437) return;
    last_ = ReadTail(text_, {}, cells_);
  }
  // The lead and the text from the prompt's first column, blanks after them.
  void Draw(console::Screen& screen, const PromptLayout& layout, char lead) {
    if (encoding_ == document::Encoding::kCodePage437) {
      shown_.assign(1, lead);
      shown_ += text_;
      WriteOver(screen, layout, shown_, encoding_);
      return;
    }
    screen.SetColors(layout.colors);
    screen.MoveCursor(layout.row, layout.firstColumn);
    const console::CellCharacter leadCell = static_cast<uint8_t>(lead);
    screen.WriteCharacters(std::span(&leadCell, 1));
    screen.WriteCharacters(cells_);
    screen.WriteGlyphs(kBlankRow.substr(0, size_t(Width(layout)) - 1 - cells_.size()));
  }

 private:
  // Where the text's last cluster begins, and the cells of those before it.
  struct Tail {
    size_t start = 0;
    size_t cellsBefore = 0;
  };
  // The cells of the text's clusters from `from` on, into `cells`; where the
  // last of them begins.
  Tail ReadTail(std::string_view text, Tail from,
                std::vector<console::CellCharacter>& cells) const {
    cells.clear();
    Tail last = from;
    for (size_t i = from.start; i < text.size();) {
      const document::Cluster c = document::NextCluster(text.data() + i, text.size() - i);
      last = {i, from.cellsBefore + cells.size()};
      cells.push_back(document::CellOf(text.data() + i, c, clusters_));
      if (c.columns == 2) cells.push_back(console::kContinuation);
      i += c.length;
    }
    return last;
  }

  console::ClusterTable& clusters_;
  document::Encoding encoding_;
  Tail last_;
  base::Text text_;
  base::Text longer_;  // the text with the character being added
  base::Text shown_;   // an 8-bit text with its lead, kept from key to key
  std::vector<console::CellCharacter> cells_, longerCells_;
};

}  // namespace

std::optional<base::Text> EditLine(console::Screen& screen, const PromptLayout& layout, char lead,
                                   console::Keyboard& keyboard, document::Encoding encoding) {
  const bool wasVisible = screen.State().cursorVisible;
  EditedText text(screen.Clusters(), encoding);
  std::optional<base::Text> result;
  auto cursorColumn = [&] { return layout.firstColumn + 1 + static_cast<int>(text.Columns()); };
  for (;;) {
    text.Draw(screen, layout, lead);
    screen.MoveCursor(layout.row, cursorColumn(), /*visible=*/1);
    const console::Key key = keyboard.AwaitKey();
    if (key == console::keys::kEnter) {
      result = text.Text();
      break;
    }
    if (key == console::keys::kEsc) break;
    if (key == console::keys::kBackspace) {
      text.TakeOffLast();
    } else if (IsPrintable(key)) {
      if (!text.Add(key, PromptRoom(layout)))
        screen.WriteText(kBell);  // refused: the text cannot hold it, or it is full
    }
  }
  screen.MoveCursor(layout.row, cursorColumn(), wasVisible ? 1 : 0);
  return result;
}

void ShowPromptMessage(console::Screen& screen, const PromptLayout& layout,
                       std::string_view message, document::Encoding encoding) {
  WriteOver(screen, layout, message, encoding);
}

SavedCells::SavedCells(console::Screen& screen, int row, int firstColumn, int lastColumn)
    : screen_(&screen), row_(row), firstColumn_(firstColumn), count_(lastColumn - firstColumn + 1) {
  for (int i = 0; i < count_; ++i) cells_[i] = screen.At(row, firstColumn + i);
}

void SavedCells::Restore() const {
  // One write for each run of cells in the same colours.
  std::array<console::CellCharacter, console::kColumns> run;
  std::array<char, console::kColumns> codes;
  for (int i = 0; i < count_;) {
    int j = i;
    bool beyond = false;  // a character beyond the code page among them
    while (j < count_ && cells_[j].attribute == cells_[i].attribute) {
      run[j - i] = cells_[j].character;
      codes[j - i] = static_cast<char>(run[j - i]);
      beyond = beyond || console::IsBeyondCodePage(run[j - i]);
      ++j;
    }
    screen_->SetColors(ColorsOf(cells_[i].attribute));
    screen_->MoveCursor(row_, firstColumn_ + i);
    if (beyond) {
      screen_->WriteCharacters(std::span(run.data(), size_t(j - i)));
    } else {
      screen_->WriteGlyphs(std::string_view(codes.data(), size_t(j - i)));
    }
    i = j;
  }
}

}  // namespace widgets
