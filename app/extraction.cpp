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
// held, whatever the document's name leads to by now.
#include "app/extraction.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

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

constexpr int kDocument = 1;
constexpr int kExtract = 2;
constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kRunLines = 4096;  // the most lines taken in one run

// Passes over the blanks (and codes 0) that come before the document title
// item, as reading the item would, and returns the blanks. A document changed
// since the scan to nothing but blanks then has no title item and is read to
// its end quietly, where reading the item would stop the program.
int64_t SkipBlanksBeforeTitle() {
  int64_t blanks = 0;
  for (std::string_view block = base::Buffered(kDocument); !block.empty();
       block = base::Buffered(kDocument)) {
    size_t n = 0;
    for (; n < block.size() && (block[n] == ' ' || block[n] == 0); ++n) blanks += block[n] == ' ';
    base::Consume(kDocument, n);
    if (n < block.size()) break;
  }
  return blanks;
}

// Whether a line whose first byte is `first` may be a page-start line: a form
// feed, or a code 0 that a form feed may follow.
bool MayStartPage(char first) {
  return first == document::kFormFeed || first == 0;
}

// Writes a run of lines that end in LF alone (ends[i] just past line i's LF)
// to tmp.kvr with CR LF, through `out`, which has room for them.
void WriteWithCrLf(std::string_view run, const uint32_t* ends, size_t lines, char* out) {
  char* at = out;
  uint32_t start = 0;
  for (size_t i = 0; i < lines; ++i) {
    const size_t characters = ends[i] - start - 1;
    std::memcpy(at, run.data() + start, characters);
    at += characters;
    *at++ = kLineEnd[0];
    *at++ = kLineEnd[1];
    start = ends[i];
  }
  base::WriteBytes(kExtract, std::string_view(out, size_t(at - out)));
}

// The buffer runs of LF lines are written through: made at the first such
// run and kept, as the file layer keeps its blocks, so that an extraction
// does not take (and clear) a block's worth of memory again.
char* CrLfBuffer() {
  static const std::unique_ptr<char[]> buffer(new char[base::kFileBlockSize]);
  return buffer.get();
}

// The bar for the characters read of the document's bytes. A file that
// tells a size below what it holds (0 for the files of /proc) is as long as
// what has been read of it.
void DrawBar(console::Screen& screen, int64_t progressDone, int64_t progressTotal) {
  double value = static_cast<double>(progressDone);
  double total = static_cast<double>(std::max(progressTotal, base::FilePosition(kDocument) - 1));
  int16_t width = kBarWidth;
  int16_t fullFg = kBarFullColor;
  int16_t halfFg = kBarHalfColor;
  int16_t restFg = kBarRestColor;
  screen.MoveCursor(kBarRow, 1);
  ProgressBar(screen, value, total, width, fullFg, halfFg, restFg);
  console::Heartbeat();
}

}  // namespace

void ExtractPages(console::Screen& screen) {
  const ProgramState& state = State();
  // Whole numbers: exact for a document of any size.
  int64_t progressDone = 0;
  int16_t pageIndex = 0;

  // tmp.kvr is opened and locked as it is, and emptied only once it is known
  // not to be the document: start-up made sure of that, but a link made
  // since then would have the document emptied.
  base::OpenForWriting(kExtract, kExtractFileName);
  state.document.OpenForReading(kDocument);
  RefuseExtractAsDocument(kExtract, kDocument);
  base::EmptyFile(kExtract);

  // The document decides its line rule afresh: it may have changed since the
  // scan.
  document::LineEnds rule = document::LineEndsOfFirstBlock(kDocument);
  document::SetLineEnds(kDocument, rule);
  // At least the first block read, for a file that tells a smaller size.
  const int64_t progressTotal =
      std::max(base::FileLength(kDocument), static_cast<int64_t>(base::Buffered(kDocument).size()));
  const bool utf8 = state.encoding == document::Encoding::kUtf8;
  // A document emptied since the scan has no title item to read: nothing is
  // read, nothing drawn, and the extract stays empty.
  auto readTitleItem = [&] {
    if (!document::AtEndOfData(kDocument)) {
      // As the page scan did: a UTF-8 document's byte-order mark first.
      if (utf8 && document::SkipByteOrderMark(kDocument))
        progressDone += static_cast<int64_t>(document::kByteOrderMark.size());
      progressDone += SkipBlanksBeforeTitle();
      if (!document::AtEndOfData(kDocument)) {
        base::Text title;
        progressDone += document::ReadTitleItem(kDocument, title);
      }
      DrawBar(screen, progressDone, progressTotal);
    }
  };
  // A CR met by the LF rule: the document is read again from its first byte.
  auto startOverByTheCrRule = [&] {
    base::EmptyFile(kExtract);
    progressDone = 0;
    pageIndex = 0;
    base::SeekFile(kDocument, 1);
    rule = document::LineEnds::kCr;
    document::SetLineEnds(kDocument, rule);
    readTitleItem();
  };
  readTitleItem();
  if (document::MetCarriageReturn(kDocument)) startOverByTheCrRule();

  // Standard output that is not the terminal receives every bar drawn, so
  // each line of a run draws its own; on the cell screen only the last
  // drawing stays, and the run draws that one.
  const bool barEachLine = screen.Redirected();
  base::Text line;
  std::array<uint32_t, kRunLines> ends;
  while (!document::AtEndOfData(kDocument)) {
    // Lines of a page that is not copied are only counted, unless they may be
    // page-start lines: those are always read whole.
    const bool copying = pageIndex <= kMaxPages && state.marks[pageIndex] != 0;

    // A run of plain lines within the page, read as the lines below would be
    // and with the same progress line by line; the bar is drawn for the last
    // of them (each drawing replaces the one before). A copied run holds no
    // line longer than the line text has room for (a longer one checks the
    // space for texts) and fits the write buffer (a write-out, which may
    // fail, happens with the line that does not fit); by the LF rule each of
    // its lines grows by a CR there.
    const bool lfRule = rule == document::LineEnds::kLf;
    const size_t room = copying ? base::WriteRoom(kExtract) : SIZE_MAX;
    const size_t runLines = copying && lfRule ? std::min(ends.size(), room / 2) : ends.size();
    const size_t lineEnd = lfRule ? 1 : kLineEnd.size();
    const std::string_view run = base::Buffered(kDocument);
    const document::PlainLineLimits limits{
        .lines = runLines,
        .characters = copying ? line.capacity() : SIZE_MAX,
        .bytes = copying && lfRule ? room - runLines : room,
        .beforeFormFeed = true,
    };
    if (const size_t taken = document::TakePlainLines(kDocument, limits, ends.data())) {
      uint32_t start = 0;
      for (size_t i = 0; i < taken; ++i) {
        progressDone += int64_t(ends[i] - start) - int64_t(lineEnd);
        start = ends[i];
        if (barEachLine) DrawBar(screen, progressDone, progressTotal);
      }
      if (!barEachLine) DrawBar(screen, progressDone, progressTotal);
      if (copying && lfRule) {
        WriteWithCrLf(run, ends.data(), taken, CrLfBuffer());
      } else if (copying) {
        base::WriteBytes(kExtract, run.substr(0, start));
      }
      continue;
    }
    if (!copying && !MayStartPage(base::Buffered(kDocument)[0])) {
      int64_t characters = 0;
      document::SkipTextLine(kDocument, &characters);
      if (document::MetCarriageReturn(kDocument)) {
        startOverByTheCrRule();
        continue;
      }
      progressDone += characters;
      DrawBar(screen, progressDone, progressTotal);
      continue;
    }

    document::ReadTextLine(kDocument, line);
    if (document::MetCarriageReturn(kDocument)) {
      startOverByTheCrRule();
      continue;
    }
    progressDone += static_cast<int64_t>(line.size());
    DrawBar(screen, progressDone, progressTotal);
    if (!line.empty() && line[0] == document::kFormFeed) {
      // Past page 100 the count stops at 101, which is never marked: the mark
      // table has no entry beyond 100, and the 16-bit count cannot overflow.
      if (pageIndex <= kMaxPages) ++pageIndex;
    } else if (copying) {
      base::WriteBytes(kExtract, line);
      base::WriteBytes(kExtract, kLineEnd);
    }
  }
  document::SetLineEnds(kDocument, document::LineEnds::kCr);
  base::CloseAllFiles();
}

}  // namespace app
