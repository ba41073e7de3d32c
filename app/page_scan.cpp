// The page scan: the document title item, then every line to the end of the
// data, keeping the title of every page-start line, and finding on
// the way whether the document is UTF-8 text. A document without a CR in its
// first block is read by the LF rule; should a CR come later, the scan starts
// over from the first byte by the CR rule, once. The scan holds the file it
// reads, so that the extraction reads the same one, and notes what the file
// was then, so that a change made since is seen.
#include "app/page_scan.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "app/state.h"
#include "base/error.h"
#include "console/screen.h"
#include "document/line_reader.h"
#include "document/plain_lines.h"
#include "document/utf8.h"

namespace app {

namespace {

using document::LineReader;

void ReadDocumentTitle(ProgramState& state, LineReader& reader, bool passOverMark) {
  if (passOverMark) reader.SkipByteOrderMark();
  base::Text title;
  reader.ReadTitleItem(title);
  state.texts.Hold(title.size(), reader.File().Name());
  state.documentTitle = std::move(title);
}

// Gives up what a reading found: the document title, the page titles, their
// count and their marks.
void ForgetPages(ProgramState& state) {
  state.texts.Release(state.documentTitle.size());
  state.documentTitle.clear();
  state.texts.ReleaseTitles(state.titles.Bytes());
  state.titles.Clear();
  state.pageCount = 0;
  state.marks.clear();
}

// The document holds a CR after all: what the LF rule found is given up, and
// the document is read again from its first byte by the CR rule (its bytes
// shown to the check for UTF-8 text again from the first).
void StartOverByTheCrRule(ProgramState& state, LineReader& reader, document::Utf8Check& utf8,
                          bool passOverMark) {
  ForgetPages(state);
  reader.File().Seek(1);
  utf8 = document::Utf8Check();
  reader.SetRule(document::LineEnds::kCr);
  ReadDocumentTitle(state, reader, passOverMark);
}

// A page-start line read: its title kept in the room the space for texts
// makes for it.
void KeepPageTitle(ProgramState& state, const LineReader& reader, std::string_view line) {
  if (state.pageCount == document::kMostPages) base::RaiseError(base::kOutOfMemory);
  std::string_view pageTitle = line.size() > 2 ? line.substr(2) : "";
  state.texts.HoldTitle(pageTitle.size(), reader.File().Name());
  state.titles.Add(pageTitle);
  ++state.pageCount;
}

// The most lines a run from a page-start line takes, and where each of them
// ends: enough for a document of short pages to be read a run at a time, few
// beside the lines of long pages.
constexpr size_t kPageRunLines = 512;
using RunEnds = std::array<uint32_t, kPageRunLines>;

// A run of plain lines from a page-start line on, page-start lines among
// them, whose titles are kept from the run's bytes where they stand. Returns
// whether there was a run.
bool TakePageRun(ProgramState& state, LineReader& reader, RunEnds& ends) {
  const std::string_view run = reader.File().Buffered();
  const size_t lineEnd = reader.Rule() == document::LineEnds::kLf ? 1 : 2;
  const size_t taken = document::TakePlainLines(reader, {.lines = ends.size()}, ends.data());
  for (size_t i = 0, start = 0; i < taken; start = ends[i++]) {
    if (run[start] == document::kFormFeed)
      KeepPageTitle(state, reader, run.substr(start, ends[i] - start - lineEnd));
  }
  return taken > 0;
}

// One reading from the first byte: the title item (after a byte-order mark,
// with `passOverMark`), then the page-start lines. Returns whether the bytes
// read are UTF-8 text.
bool ReadPages(ProgramState& state, LineReader& reader, bool passOverMark) {
  // Every byte the scan reads passes the check for UTF-8 text on its way.
  document::Utf8Check utf8;
  document::WatchForUtf8(reader.File(), utf8);
  reader.SetRule(reader.LineEndsOfFirstBlock());
  ReadDocumentTitle(state, reader, passOverMark);
  if (reader.MetCarriageReturn()) StartOverByTheCrRule(state, reader, utf8, passOverMark);

  RunEnds ends;
  base::Text line;
  for (;;) {
    // The end-of-data test and a look at the next byte, in one: a line that
    // begins with anything but a form feed (or a code 0 that one might
    // follow) is no page-start line.
    std::string_view next = reader.File().Buffered();
    if (next.empty() || next[0] == document::kEndOfData) break;
    if (next[0] != document::kFormFeed && next[0] != 0) {
      // Most lines are plain and not page-start lines: passed over in runs.
      if (document::TakePlainLines(reader, {.beforeFormFeed = true}) == 0) {
        reader.SkipTextLine();
        if (reader.MetCarriageReturn()) StartOverByTheCrRule(state, reader, utf8, passOverMark);
      }
      continue;
    }
    // Most page-start lines are plain too, and so may be the lines after them.
    if (next[0] == document::kFormFeed && TakePageRun(state, reader, ends)) continue;
    reader.ReadTextLine(line);
    if (reader.MetCarriageReturn()) {
      StartOverByTheCrRule(state, reader, utf8, passOverMark);
      continue;
    }
    if (!line.empty() && line[0] == document::kFormFeed) KeepPageTitle(state, reader, line);
  }
  reader.File().Watch({});  // the check ends here
  return utf8.Finish();
}

}  // namespace

void ScanPages(console::Screen& screen, ProgramState& state, base::File file) {
  // Noted before a byte is read: a change made while the scan reads shows as
  // one afterwards.
  state.document = base::HeldFile::Of(file);
  state.listed = state.document.Stamp();
  LineReader reader(std::move(file), state.texts);
  // A UTF-8 document's byte-order mark comes before its title item; in 8-bit
  // text the same three bytes are characters of the title, and the document
  // is read again with them.
  const bool marked = reader.File().Buffered().starts_with(document::kByteOrderMark);
  const bool utf8 = ReadPages(state, reader, marked);
  if (marked && !utf8) {
    ForgetPages(state);
    reader.File().Seek(1);
    ReadPages(state, reader, /*passOverMark=*/false);
  }
  reader.File().Close();
  state.encoding = utf8 ? document::Encoding::kUtf8 : document::Encoding::kCodePage437;
  state.titles.Settle();
  // A mark for every page, and entry 0.
  state.marks.assign(size_t(state.pageCount) + 1, 0);

  if (state.pageCount == 0) {
    screen.WriteLine("Isn't Kelvarn File!");
    base::EndProgram();
  }
}

bool ListAgainIfChanged(console::Screen& screen, ProgramState& state) {
  if (state.document.Stamp() == state.listed) return false;
  // The marks go with the pages they marked.
  ForgetPages(state);
  base::File file = state.document.Open();
  // The old list goes: a document without pages now says so on a clear
  // screen, as at the start.
  screen.ClearScreen();
  ScanPages(screen, state, std::move(file));
  return true;
}

}  // namespace app
