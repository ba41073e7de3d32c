// The page scan: the document title item, then every line to the end of the
// data, keeping the titles of the first 100 page-start lines, and finding on
// the way whether the document is UTF-8 text. A document without a CR in its
// first block is read by the LF rule; should a CR come later, the scan starts
// over from the first byte by the CR rule, once. The scan holds the file it
// reads, so that the extraction reads the same one, and notes what the file
// was then, so that a change made since is seen.
#include "app/page_scan.h"

#include <string_view>

#include "app/state.h"
#include "base/error.h"
#include "base/files.h"
#include "console/screen.h"
#include "document/line_reader.h"
#include "document/plain_lines.h"
#include "document/text_space.h"
#include "document/utf8.h"

namespace app {

namespace {

constexpr int kDocument = 1;

void ReadDocumentTitle(ProgramState& state, bool passOverMark) {
  if (passOverMark) document::SkipByteOrderMark(kDocument);
  base::Text title;
  document::ReadTitleItem(kDocument, title);
  document::HoldText(title.size());
  state.documentTitle = std::move(title);
}

// Gives up what a reading found: the document title, the page titles and
// their count.
void ForgetPages(ProgramState& state) {
  document::ReleaseText(state.documentTitle.size());
  state.documentTitle.clear();
  for (int page = 1; page <= state.pageCount; ++page) {
    document::ReleaseText(state.titles[page].size());
    state.titles[page].clear();
  }
  state.pageCount = 0;
}

// The document holds a CR after all: what the LF rule found is given up, and
// the document is read again from its first byte by the CR rule (its bytes
// shown to the check for UTF-8 text again from the first).
void StartOverByTheCrRule(ProgramState& state, document::Utf8Check& utf8, bool passOverMark) {
  ForgetPages(state);
  base::SeekFile(kDocument, 1);
  utf8 = document::Utf8Check();
  document::SetLineEnds(kDocument, document::LineEnds::kCr);
  ReadDocumentTitle(state, passOverMark);
}

// One reading from the first byte: the title item (after a byte-order mark,
// with `passOverMark`), then the page-start lines. Returns whether the bytes
// read are UTF-8 text.
bool ReadPages(ProgramState& state, bool passOverMark) {
  // Every byte the scan reads passes the check for UTF-8 text on its way.
  document::Utf8Check utf8;
  document::WatchForUtf8(kDocument, utf8);
  document::SetLineEnds(kDocument, document::LineEndsOfFirstBlock(kDocument));
  ReadDocumentTitle(state, passOverMark);
  if (document::MetCarriageReturn(kDocument)) StartOverByTheCrRule(state, utf8, passOverMark);

  base::Text line;
  for (;;) {
    // The end-of-data test and a look at the next byte, in one: only
    // page-start lines are kept, and a line that begins with anything but a
    // form feed (or a code 0 that one might follow) cannot be one.
    std::string_view next = base::Buffered(kDocument);
    if (next.empty() || next[0] == document::kEndOfData) break;
    if (next[0] != document::kFormFeed && next[0] != 0) {
      // Most lines are plain and not page-start lines: passed over in runs.
      if (document::TakePlainLines(kDocument, {.beforeFormFeed = true}) == 0) {
        document::SkipTextLine(kDocument);
        if (document::MetCarriageReturn(kDocument)) StartOverByTheCrRule(state, utf8, passOverMark);
      }
      continue;
    }
    document::ReadTextLine(kDocument, line);
    if (document::MetCarriageReturn(kDocument)) {
      StartOverByTheCrRule(state, utf8, passOverMark);
      continue;
    }
    if (line.empty() || line[0] != document::kFormFeed) continue;
    // The tables end at 100: later page-start lines are not counted.
    if (state.pageCount >= kMaxPages) continue;
    std::string_view pageTitle = line.size() > 2 ? std::string_view(line).substr(2) : "";
    document::HoldText(pageTitle.size());
    ++state.pageCount;
    state.titles[state.pageCount] = base::Text(pageTitle);
  }
  base::WatchConsumed(kDocument, {});  // the check ends here
  return utf8.Finish();
}

}  // namespace

void ScanPages(console::Screen& screen) {
  ProgramState& state = State();
  // Noted before a byte is read: a change made while the scan reads shows as
  // one afterwards.
  state.document = base::HeldFile::Of(kDocument);
  state.listed = state.document.Stamp();
  // A UTF-8 document's byte-order mark comes before its title item; in 8-bit
  // text the same three bytes are characters of the title, and the document
  // is read again with them.
  const bool marked = base::Buffered(kDocument).starts_with(document::kByteOrderMark);
  const bool utf8 = ReadPages(state, marked);
  if (marked && !utf8) {
    ForgetPages(state);
    base::SeekFile(kDocument, 1);
    ReadPages(state, /*passOverMark=*/false);
  }
  document::SetLineEnds(kDocument, document::LineEnds::kCr);
  base::CloseAllFiles();
  state.encoding = utf8 ? document::Encoding::kUtf8 : document::Encoding::kCodePage437;

  if (state.pageCount == 0) {
    screen.WriteLine("Isn't Kelvarn File!");
    base::EndProgram();
  }
}

bool ListAgainIfChanged(console::Screen& screen) {
  ProgramState& state = State();
  if (state.document.Stamp() == state.listed) return false;
  ForgetPages(state);
  state.marks = {};  // they marked pages of the old list
  state.document.OpenForReading(kDocument);
  // The old list goes: a document without pages now says so on a clear
  // screen, as at the start.
  screen.ClearScreen();
  ScanPages(screen);
  return true;
}

}  // namespace app
