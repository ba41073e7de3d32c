// The page extraction. The document is read as the page scan read it (the
// title item first, then lines), so page p here is the page whose title the
// picker showed as p. The bar in the cell screen shows the progress after
// every line read (a run of plain lines draws it once, for its last line:
// the cells are those the drawing for each line would leave, and with
// standard output redirected every line's bar is written there); the
// terminal layer shows it at its own frame rate. Like the page scan, the
// extraction reads a document without a CR in its first block by the LF
// rule, and starts over by the CR rule, once, should a CR come later: tmp.kvr
// emptied again, the progress back to 0. It reads the file the page scan
// held, whatever the document's name leads to by now. Where each line it
// writes starts is known as it writes it, and handed on for the viewer.
#include "app/extraction.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/progress_bar.h"
#include "app/startup.h"
#include "app/state.h"
#include "base/error.h"
#include "base/files.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "document/line_reader.h"
#include "document/plain_lines.h"
#include "document/utf8.h"

namespace app {

namespace {

using document::LineEnds;
using document::LineReader;

constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kRunLines = 4096;  // the most lines taken in one run

// Passes over the blanks (and codes 0) that come before the document title
// item, as reading the item would, and returns the blanks. A document changed
// since the scan to nothing but blanks then has no title item and is read to
// its end quietly, where reading the item would stop the program.
int64_t SkipBlanksBeforeTitle(base::File& file) {
  int64_t blanks = 0;
  for (std::string_view block = file.Buffered(); !block.empty(); block = file.Buffered()) {
    size_t n = 0;
    for (; n < block.size() && (block[n] == ' ' || block[n] == 0); ++n) blanks += block[n] == ' ';
    file.Consume(n);
    if (n < block.size()) break;
  }
  return blanks;
}

// Whether a line whose first byte is `first` may be a page-start line: a form
// feed, or a code 0 that a form feed may follow.
bool MayStartPage(char first) {
  return first == document::kFormFeed || first == 0;
}

// One extraction: the document read line by line from its first byte, the
// lines of marked pages written to tmp.kvr, the bar drawn on the way.
class Extraction {
 public:
  Extraction(console::Screen& screen, const ProgramState& state, LineReader& reader,
             base::File& extract, viewer::LineIndex* lines)
      : screen_(screen),
        state_(state),
        document_(reader),
        extract_(extract),
        // At least the first block read, for a file that tells a smaller size.
        progressTotal_(std::max(reader.File().Length(),
                                static_cast<int64_t>(reader.File().Buffered().size()))),
        utf8_(state.encoding == document::Encoding::kUtf8),
        // Standard output that is not the terminal receives every bar drawn,
        // so each line of a run draws its own; on the cell screen only the
        // last drawing stays, and the run draws that one.
        barEachLine_(screen.Redirected()),
        lines_(lines) {
    // At most a start for each marked page: taken at once, the table never
    // grows through copies left behind in the heap under the line index.
    pageStarts_.reserve(
        size_t(std::ranges::count_if(state.marks, [](int8_t m) { return m != 0; })));
  }

  void Run();
  const std::vector<int64_t>& PageStarts() const { return pageStarts_; }

 private:
  // Whether page `page` is marked: the lines before the first page and a
  // page past the list (of a document grown since) never are.
  bool Marked(int64_t page) const {
    return page >= 1 && uint64_t(page) < state_.marks.size() && state_.marks[size_t(page)] != 0;
  }
  void ReadTitleItem();
  void StartOverByTheCrRule();
  bool TakeRun(bool copying);
  void WriteWithCrLf(std::string_view run, size_t lines);
  void PassOverLine();
  void ReadLine(bool copying);
  void DrawBar();
  void DrawBarsOfRun(size_t lines);
  void WriteBars(const BarShape& shape, size_t times);
  BarShape BarAt(int64_t done);
  void CountCopied(size_t lines);
  void EnterWritten(const uint32_t* ends, size_t lines);
  void EnterWrittenLine(size_t characters);

  console::Screen& screen_;
  const ProgramState& state_;
  LineReader& document_;
  base::File& extract_;
  // Whole numbers: exact for a document of any size.
  int64_t progressDone_ = 0;
  const int64_t progressTotal_;
  int64_t pageIndex_ = 0;
  // The lines copied so far, and the line each marked page starts at.
  int64_t linesCopied_ = 0;
  int64_t lastStartedPage_ = 0;
  std::vector<int64_t> pageStarts_;
  const bool utf8_;
  const bool barEachLine_;
  base::Text line_;
  std::array<uint32_t, kRunLines> ends_;
  // What runs of LF lines are written through with CR LF, grown to the
  // longest run (a block at most, and most runs are far shorter).
  std::unique_ptr<char[]> crLf_;
  size_t crLfSize_ = 0;
  // The redirected bytes of the last bar shape drawn for a run's lines.
  BarShape writtenShape_;
  std::string writtenBar_;
  // Where the lines written start, and the bytes written so far.
  viewer::LineIndex* lines_;
  int64_t bytesWritten_ = 0;
};

void Extraction::Run() {
  ReadTitleItem();
  if (document_.MetCarriageReturn()) StartOverByTheCrRule();
  while (!document_.AtEndOfData()) {
    // Lines of a page that is not copied are only counted, unless they may be
    // page-start lines: those are always read whole.
    const bool copying = Marked(pageIndex_);
    if (TakeRun(copying)) continue;
    if (!copying && !MayStartPage(document_.File().Buffered()[0])) {
      PassOverLine();
    } else {
      ReadLine(copying);
    }
  }
}

// A document emptied since the scan has no title item to read: nothing is
// read, nothing drawn, and the extract stays empty.
void Extraction::ReadTitleItem() {
  if (document_.AtEndOfData()) return;
  // As the page scan did: a UTF-8 document's byte-order mark first.
  if (utf8_ && document_.SkipByteOrderMark())
    progressDone_ += static_cast<int64_t>(document::kByteOrderMark.size());
  progressDone_ += SkipBlanksBeforeTitle(document_.File());
  if (!document_.AtEndOfData()) {
    base::Text title;
    progressDone_ += document_.ReadTitleItem(title);
  }
  DrawBar();
}

// A CR met by the LF rule: the document is read again from its first byte.
void Extraction::StartOverByTheCrRule() {
  extract_.Empty();
  progressDone_ = 0;
  pageIndex_ = 0;
  linesCopied_ = 0;
  lastStartedPage_ = 0;
  pageStarts_.clear();
  bytesWritten_ = 0;
  if (lines_ != nullptr) lines_->Clear();
  document_.File().Seek(1);
  document_.SetRule(LineEnds::kCr);
  ReadTitleItem();
}

// A run of plain lines within the page, read as the lines below would be and
// with the same progress line by line; the bar is drawn for the last of them
// (each drawing replaces the one before). A copied run holds no line longer
// than the line text has room for (a longer one checks the space for texts)
// and fits the write buffer (a write-out, which may fail, happens with the
// line that does not fit); by the LF rule each of its lines grows by a CR
// there. Returns whether there was a run.
bool Extraction::TakeRun(bool copying) {
  const bool lfRule = document_.Rule() == LineEnds::kLf;
  const size_t room = copying ? extract_.WriteRoom() : SIZE_MAX;
  const size_t runLines = copying && lfRule ? std::min(ends_.size(), room / 2) : ends_.size();
  const size_t lineEnd = lfRule ? 1 : kLineEnd.size();
  const std::string_view run = document_.File().Buffered();
  const document::PlainLineLimits limits{
      .lines = runLines,
      .characters = copying ? line_.capacity() : SIZE_MAX,
      .bytes = copying && lfRule ? room - runLines : room,
      .beforeFormFeed = true,
  };
  const size_t taken = document::TakePlainLines(document_, limits, ends_.data());
  if (taken == 0) return false;
  const size_t start = ends_[taken - 1];
  if (barEachLine_) {
    DrawBarsOfRun(taken);
  } else {
    progressDone_ += int64_t(start) - int64_t(taken * lineEnd);
    DrawBar();
  }
  if (copying && lfRule) {
    WriteWithCrLf(run, taken);
    // Each line has grown by its CR.
    for (size_t i = 0; i < taken; ++i) ends_[i] += uint32_t(i + 1);
  } else if (copying) {
    extract_.WriteBytes(run.substr(0, start));
  }
  if (copying) {
    EnterWritten(ends_.data(), taken);
    CountCopied(taken);
  }
  return true;
}

// Writes a run of lines that end in LF alone (ends_[i] just past line i's
// LF) to tmp.kvr with CR LF, through a buffer that has room for them.
void Extraction::WriteWithCrLf(std::string_view run, size_t lines) {
  // Each line grows by its CR.
  const size_t needed = ends_[lines - 1] + lines;
  if (needed > crLfSize_) {
    crLfSize_ = std::max(needed, std::min(crLfSize_ * 2, base::kFileBlockSize));
    crLf_.reset(new char[crLfSize_]);
  }
  char* at = crLf_.get();
  uint32_t start = 0;
  for (size_t i = 0; i < lines; ++i) {
    const size_t characters = ends_[i] - start - 1;
    std::memcpy(at, run.data() + start, characters);
    at += characters;
    *at++ = kLineEnd[0];
    *at++ = kLineEnd[1];
    start = ends_[i];
  }
  extract_.WriteBytes(std::string_view(crLf_.get(), size_t(at - crLf_.get())));
}

// A line of a page that is not copied, and no page-start line: only counted.
void Extraction::PassOverLine() {
  int64_t characters = 0;
  document_.SkipTextLine(&characters);
  if (document_.MetCarriageReturn()) {
    StartOverByTheCrRule();
    return;
  }
  progressDone_ += characters;
  DrawBar();
}

// A line read whole: a page-start line counts the page, a line of a marked
// page is copied.
void Extraction::ReadLine(bool copying) {
  document_.ReadTextLine(line_);
  if (document_.MetCarriageReturn()) {
    StartOverByTheCrRule();
    return;
  }
  progressDone_ += static_cast<int64_t>(line_.size());
  DrawBar();
  if (!line_.empty() && line_[0] == document::kFormFeed) {
    ++pageIndex_;
  } else if (copying) {
    extract_.WriteBytes(line_);
    extract_.WriteBytes(kLineEnd);
    EnterWrittenLine(line_.size());
    CountCopied(1);
  }
}

// The starts of a run of lines written one after another, ends[i] just past
// line i's line end in tmp.kvr, counted from the first line's start.
void Extraction::EnterWritten(const uint32_t* ends, size_t lines) {
  if (lines_ == nullptr) return;
  const size_t room = size_t(viewer::LineIndex::kMaxLines - lines_->Count());
  lines_->AddRun(bytesWritten_ + 1, ends, std::min(lines, room));
  bytesWritten_ += ends[lines - 1];
}

// The start of one line written with its CR LF. A line whose last character
// is a LF would make the CR after it a character for a reading of tmp.kvr,
// but it is the document's last line: the lines read back start where they
// were written all the same.
void Extraction::EnterWrittenLine(size_t characters) {
  const uint32_t end = uint32_t(characters + kLineEnd.size());
  EnterWritten(&end, 1);
}

// Lines of the current page copied: its first one is where the page starts.
void Extraction::CountCopied(size_t lines) {
  if (pageIndex_ != lastStartedPage_) {
    pageStarts_.push_back(linesCopied_ + 1);
    lastStartedPage_ = pageIndex_;
  }
  linesCopied_ += static_cast<int64_t>(lines);
}

// The bar for the characters read of the document's bytes. A file that
// tells a size below what it holds (0 for the files of /proc) is as long as
// what has been read of it.
BarShape Extraction::BarAt(int64_t done) {
  double value = static_cast<double>(done);
  double total = static_cast<double>(std::max(progressTotal_, document_.File().Position() - 1));
  int16_t width = kBarWidth;
  int16_t fullFg = kBarFullColor;
  int16_t halfFg = kBarHalfColor;
  int16_t restFg = kBarRestColor;
  return BarShapeOf(value, total, width, fullFg, halfFg, restFg);
}

void Extraction::DrawBar() {
  const BarShape shape = BarAt(progressDone_);
  screen_.MoveCursor(kBarRow, 1);
  app::DrawBar(screen_, shape);
  console::Heartbeat();
}

// Every line of a run taken (ends_) has its bar written to the redirected
// output. Lines of one bar shape write the same bytes, and as the bar only
// fills with the progress they stand together: where each shape's lines end
// is found by halving, they go out at once, and the last drawing is made on
// the screen.
void Extraction::DrawBarsOfRun(size_t lines) {
  const int64_t lineEnd = document_.Rule() == LineEnds::kLf ? 1 : int64_t(kLineEnd.size());
  const int64_t before = progressDone_;
  const auto doneAfter = [&](size_t line) {
    return before + ends_[line] - int64_t(line + 1) * lineEnd;
  };
  for (size_t first = 0; first < lines;) {
    const BarShape shape = BarAt(doneAfter(first));
    size_t same = first + 1;  // the lines [first, same) have `shape`; past `last` none has
    size_t last = lines;
    while (same < last) {
      const size_t middle = same + (last - same) / 2;
      if (BarAt(doneAfter(middle)) == shape) {
        same = middle + 1;
      } else {
        last = middle;
      }
    }
    WriteBars(shape, same - first - (same == lines ? 1 : 0));
    first = same;
  }
  progressDone_ = doneAfter(lines - 1);
  DrawBar();
}

// `times` bars of one shape, their bytes learned once for each shape on a
// screen of their own.
void Extraction::WriteBars(const BarShape& shape, size_t times) {
  if (times == 0) return;
  if (writtenBar_.empty() || shape != writtenShape_) {
    console::RedirectedOutput learned;
    console::Screen scratch(&learned);
    scratch.MoveCursor(kBarRow, 1);
    app::DrawBar(scratch, shape);
    writtenBar_ = learned.Take();
    writtenShape_ = shape;
  }
  screen_.Redirection()->WriteRepeated(writtenBar_, times);
}

}  // namespace

std::vector<int64_t> ExtractPages(console::Screen& screen, const ProgramState& state,
                                  base::WriteLock& lock, viewer::LineIndex* lines) {
  // tmp.kvr is opened and locked as it is, and emptied only once it is known
  // not to be the document: start-up made sure of that, but a link made
  // since then would have the document emptied.
  base::File extract = base::File::OpenForWriting(kExtractFileName, lock);
  LineReader reader(state.document.Open(), state.texts);
  RefuseExtractAsDocument(extract, reader.File());
  extract.Empty();
  // The document decides its line rule afresh: it may have changed since the
  // scan.
  reader.SetRule(reader.LineEndsOfFirstBlock());
  if (lines != nullptr) lines->Clear();
  Extraction extraction(screen, state, reader, extract, lines);
  extraction.Run();
  // A failed write-out of what tmp.kvr still holds is raised here.
  extract.Close();
  return extraction.PageStarts();
}

}  // namespace app
