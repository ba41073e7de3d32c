// Tests of the page extraction in a fresh temporary folder: what tmp.kvr holds
// for small documents and their marks (in their LF forms too), the bar it
// leaves on row 24, the documents read the way the page scan read them, the
// 100-page limit, documents with LF line ends and one whose first CR comes
// late, and the extract file that is no regular file or meets a full disk.
#include "app/extraction.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/page_scan.h"
#include "app/state.h"
#include "base/error.h"
#include "base/files.h"
#include "console/screen.h"
#include "document/line_reader.h"
#include "document/text_space.h"
#include "tests/support/fixture.h"
#include "tests/support/line_ends.h"
#include "tests/support/raised_error.h"
#include "viewer/line_index.h"

namespace app {
namespace {

// The bar's colours as its runs are listed.
constexpr int kFull = kBarFullColor, kHalf = kBarHalfColor, kRest = kBarRestColor;

namespace fs = std::filesystem;
using namespace std::string_literals;  // byte strings with code 0 in them

using test::ErrorOf;
using test::kNoError;
constexpr const char* kDocumentName = "DOC.TXT";
const std::string kOldExtract(1000, 'Z');  // a longer extract left by an earlier pass

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A usual document: a title line, a line before the first page, and pages
// whose lines are named after them ("a1" is the first line of page 1).
std::string Pages(int count, int linesEach) {
  std::string bytes = "Title\r\nbefore the pages\r\n";
  for (int page = 1; page <= count; ++page) {
    bytes += "\x0c Page " + std::to_string(page) + "\r\n";
    for (int line = 1; line <= linesEach; ++line)
      bytes += "p" + std::to_string(page) + "." + std::to_string(line) + "\r\n";
  }
  return bytes;
}

// A document and, when it has only CR LF line ends, its LF form.
std::vector<std::string> FormsOf(const std::string& bytes) {
  std::vector<std::string> forms{bytes};
  if (test::OnlyCrLfEnds(bytes)) forms.push_back(test::LfForm(bytes));
  return forms;
}

std::vector<int> EveryPage(int count) {
  std::vector<int> pages(size_t(count), 0);
  std::iota(pages.begin(), pages.end(), 1);
  return pages;
}

std::string LinesOf(const std::vector<int>& pages, int linesEach) {
  std::string bytes;
  for (int page : pages)
    for (int line = 1; line <= linesEach; ++line)
      bytes += "p" + std::to_string(page) + "." + std::to_string(line) + "\r\n";
  return bytes;
}

class ExtractionTest : public test::FolderTest {
 protected:
  // A new run, between the cases of one test.
  void Fresh() {
    state_ = ProgramState{};
    lock_.Release();
    screen_ = console::Screen();
    descriptors_ = test::OpenDescriptors();
  }

  // Holds the document as the page scan would.
  void HoldDocument(const std::string& path = kDocumentName) {
    state_.document = base::HeldFile::Of(base::File::OpenForReading(path));
  }
  void Scan() { ScanPages(screen_, state_, base::File::OpenForReading(kDocumentName)); }

  // The extraction; returns the error it raised, or kNoError. The page
  // starts it returns go to pageStarts_.
  int RunExtraction() {
    pageStarts_.clear();
    return ErrorOf([&] { pageStarts_ = ExtractPages(screen_, state_, lock_, &lines_); });
  }

  // Where the extraction said the lines of tmp.kvr start.
  std::vector<int64_t> LineStartsHanded() const {
    std::vector<int64_t> starts;
    for (int32_t line = 1; line <= lines_.Count(); ++line) starts.push_back(lines_.At(line));
    return starts;
  }
  // Where they start for a reading of tmp.kvr by the CR rule, as the viewer's.
  std::vector<int64_t> LineStartsRead() const {
    document::LineReader reader(base::File::OpenForReading("tmp.kvr"), state_.texts);
    std::vector<int64_t> starts;
    for (int64_t next = 1; !reader.AtEndOfData(); next += reader.SkipTextLine())
      starts.push_back(next);
    return starts;
  }

  // Writes the document and an old, longer tmp.kvr, marks the pages and runs
  // the extraction. Returns the error it raised, or kNoError.
  // A limit other than 0 bounds the space for texts.
  int Extract(const std::string& document, const std::vector<int>& marked,
              size_t textSpaceLimit = 0) {
    Fresh();
    if (textSpaceLimit != 0) state_.texts = document::TextSpace(textSpaceLimit);
    WriteFile(kDocumentName, document);
    WriteFile("tmp.kvr", kOldExtract);
    HoldDocument();
    Mark(marked);
    return RunExtraction();
  }

  // Marks the pages, with entries up to the last of them, as the page scan
  // and the picker leave them.
  void Mark(const std::vector<int>& marked) {
    state_.marks.assign(marked.empty() ? 1 : size_t(std::ranges::max(marked)) + 1, 0);
    for (int page : marked) state_.marks[page] = -1;
  }

  // Whether the extraction closed both its files: what stays open is the
  // document held and tmp.kvr's lock.
  bool OnlyTheHeldFilesOpen() const {
    return test::OpenDescriptors() == descriptors_ + 1 + (lock_.Holds() ? 1 : 0);
  }

  ProgramState state_;
  base::WriteLock lock_;
  int descriptors_ = 0;
  std::vector<int64_t> pageStarts_;
  viewer::LineIndex lines_;

  // The foreground colours of row 24 as runs.
  std::vector<std::pair<int, int>> BarRuns() const {
    std::vector<std::pair<int, int>> runs;
    for (int column = 1; column <= console::kColumns; ++column) {
      const console::ScreenCell& cell = screen_.At(kBarRow, column);
      EXPECT_EQ(cell.character, '*') << "column " << column;
      EXPECT_EQ(cell.attribute >> 4, 0) << "column " << column;  // on black
      int fg = cell.attribute & 15;
      if (runs.empty() || runs.back().first != fg) runs.push_back({fg, 0});
      ++runs.back().second;
    }
    return runs;
  }

  console::Screen screen_;
};

TEST_F(ExtractionTest, WhatTheExtractHolds) {
  const std::string three =
      "Title\r\nintro\r\n\x0c A\r\na1\r\na2\r\n\x0c B\r\nb1\r\n\x0c C\r\nc1\r\nc2\r\n";
  struct Case {
    const char* name;
    std::string document;
    std::vector<int> marked;
    std::string extract;
  } cases[] = {
      {"marked pages whole, in order", three, {3, 1}, "a1\r\na2\r\nc1\r\nc2\r\n"},
      {"two marked pages in a row: one run", three, {1, 2}, "a1\r\na2\r\nb1\r\n"},
      {"page-start lines of marked pages", three, {1, 2, 3}, "a1\r\na2\r\nb1\r\nc1\r\nc2\r\n"},
      {"only an unmarked page's lines", three, {2}, "b1\r\n"},
      {"CR alone, code 0, lone LF, LF CR inside a line",
       "T\r\x0c A\rx\0y\rp\nq\rr\n\rs\r\n"s,
       {1},
       "xy\r\np\nq\r\nr\n\rs\r\n"},
      {"a last line without a line end", "T\r\n\x0c A\r\na1\r\na2", {1}, "a1\r\na2\r\n"},
      // Its CR is a character when tmp.kvr is read: the line still starts where it was written.
      {"a last line that ends in a LF", "T\r\x0c A\ra1\ra2\n", {1}, "a1\r\na2\n\r\n"},
      {"a lone LF before a CR inside a line", "T\r\x0c A\ra\n\r\nb\rc\r", {1}, "a\n\r\nb\r\nc\r\n"},
      {"CR CR LF: an empty line", "T\r\n\x0c A\r\na1\r\r\na2\r\n", {1}, "a1\r\n\r\na2\r\n"},
      {"nothing after a code 26", "T\r\n\x0c A\r\na1\r\n\x1a\r\na2\r\n", {1}, "a1\r\n"},
      {"marked pages without lines: emptied", "T\r\n\x0c A\r\n\x0c B\r\nb1\r\n\x0c C", {1, 3}, ""},
      {"a page-start line after a code 0", "T\r\n\0\x0c A\r\na1\r\n"s, {1}, "a1\r\n"},
      // The document title item is read first, as the page scan reads it.
      {"a first line that begins with a form feed",
       "\x0c First\r\nf1\r\n\x0c Second\r\ns1\r\n\x0c Third\r\nt1\r\n",
       {1},
       "s1\r\n"},
      {"a quoted title over a page-start line",
       "\"T\r\n\x0c X\r\nx1\r\n\" tail\r\nt\r\n\x0c A\r\na1\r\n",
       {1},
       "a1\r\n"},
      {"a title ended by a comma: the rest of its line is no page line",
       "T,\x0c A\r\n\x0c B\r\nb1\r\n",
       {1},
       ""},
      // UTF-8 text is copied as it is: nothing converted, a byte-order mark on
      // the first line (no page's), a sequence across the file layer's
      // blocks, a byte that is not UTF-8.
      {"UTF-8 lines byte for byte",
       "\xEF\xBB\xBFTitel\r\n\x0c Caf\xC3\xA9\r\nna\xC3\xAFve "
       "\xE4\xB8\xAD\r\n\xF0\x9F\x98\x80\tx\r\n"
       "\x0c B\r\nb\xE9\r\n",
       {1, 2},
       "na\xC3\xAFve \xE4\xB8\xAD\r\n\xF0\x9F\x98\x80\tx\r\nb\xE9\r\n"},
      {"UTF-8 across the blocks",
       "T\r\n\x0c A\r\n" + std::string(base::kFileBlockSize - 9, 'a') + "\xE2\x82\xAC\r\nz\r\n",
       {1},
       std::string(base::kFileBlockSize - 9, 'a') + "\xE2\x82\xAC\r\nz\r\n"},
      {"the 101st page alone", Pages(101, 2), {101}, LinesOf({101}, 2)},
      {"150 pages, every one marked", Pages(150, 2), EveryPage(150), LinesOf(EveryPage(150), 2)},
      {"150 pages, the last and one past 100", Pages(150, 2), {120, 150}, LinesOf({120, 150}, 2)},
  };
  for (const Case& c : cases) {
    for (const std::string& document : FormsOf(c.document)) {
      SCOPED_TRACE(std::string(c.name) + (document == c.document ? "" : ", LF form"));
      ASSERT_EQ(Extract(document, c.marked), kNoError);
      EXPECT_EQ(ReadFile("tmp.kvr"), c.extract);
      EXPECT_EQ(LineStartsHanded(), LineStartsRead());
      EXPECT_TRUE(OnlyTheHeldFilesOpen());
      EXPECT_EQ(screen_.State().foreground, kBarRestColor);
      EXPECT_EQ(screen_.State().row, 24);
      EXPECT_EQ(screen_.State().column, 81);  // after the bar's last cell, no scroll
      EXPECT_EQ(ReadFile(kDocumentName), document);
    }
  }
}

// Each marked page starts at the line after the lines of the marked pages
// before it; a page without lines starts nowhere. The extract stays the lines.
TEST_F(ExtractionTest, PageStartsAreTheLinesWhereTheMarkedPagesBegin) {
  // Pages of 30, 5, 5000 (more than a run of plain lines), 0 and 2 lines.
  constexpr int kLinesOf[] = {0, 30, 5, 5000, 0, 2};  // by page
  std::string document = "Title\r\nintro\r\n";
  for (int page = 1; page <= 5; ++page)
    document += "\x0c Page " + std::to_string(page) + "\r\n" + LinesOf({page}, kLinesOf[page]);
  struct Case {
    std::vector<int> marked;
    std::vector<int64_t> starts;
  } cases[] = {
      {{1, 2, 3}, {1, 31, 36}},
      {{3, 1}, {1, 31}},
      {{2}, {1}},
      {{4}, {}},
      {{4, 5}, {1}},
      {{3, 4, 5}, {1, 5001}},
      {{1, 2, 3, 4, 5}, {1, 31, 36, 5036}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    for (const std::string& form : FormsOf(document)) {
      SCOPED_TRACE(::testing::PrintToString(c.marked) + (form == document ? "" : ", LF form"));
      ASSERT_EQ(Extract(form, c.marked), kNoError);
      EXPECT_EQ(pageStarts_, c.starts);
      std::string extract;
      for (int page = 1; page <= 5; ++page)
        if (std::ranges::find(c.marked, page) != c.marked.end())
          extract += LinesOf({page}, kLinesOf[page]);
      EXPECT_EQ(ReadFile("tmp.kvr"), extract);
    }
  }
  // A CR after a run of LF lines of a marked page: the pages counted again
  // by the CR rule start where that rule puts their lines.
  std::string late = "Title,\n\x0c A\n";
  while (late.size() < 2 * base::kFileBlockSize) late += "a line of page A\n";
  late += "x\r\n\x0c B\r\nb1\r\n\x0c C\r\nc1\r\n";
  ASSERT_EQ(Extract(late, {1, 2}), kNoError);
  EXPECT_EQ(ReadFile("tmp.kvr"), "b1\r\nc1\r\n");
  EXPECT_EQ(pageStarts_, (std::vector<int64_t>{1, 2}));
}

// The extraction copies the page the picker showed: the page scan and the
// extraction agree on the page numbers of every document above.
TEST_F(ExtractionTest, PagesAsThePageScanSawThem) {
  const std::string documents[] = {
      "\x0c First\r\nf1\r\n\x0c Second\r\ns1\r\n\x0c Third\r\nt1\r\n",
      "\"T\r\n\x0c X\r\nx1\r\n\" tail\r\nt\r\n\x0c A\r\na1\r\n\x0c B\r\nb1\r\n",
      "Book 1, Book 2\r\n\x0c A\r\nA1\r\n\x0c B\r\nB1\r\n",
      "\x0c First\nf1\n\x0c Second\ns1\n\x0c Third\nt1\n",
      "\"T\n\x0c X\nx1\n\" tail\nt\n\x0c A\na1\n\x0c B\nb1\n",
      // UTF-8 text: the mark before the title item, whose quotes hold a comma
      // and a page-start line.
      "\xEF\xBB\xBF\"T, \xC3\xA9\r\n\x0c X\r\nx1\r\n\" tail\r\n\x0c A\r\na1\r\n\x0c B\r\nb1\r\n",
      "\xEF\xBB\xBF\"T, \xC3\xA9\n\x0c X\nx1\n\" tail\n\x0c A\na1\n\x0c B\nb1\n",
  };
  for (const std::string& document : documents) {
    SCOPED_TRACE(document);
    Fresh();
    WriteFile(kDocumentName, document);
    Scan();
    ASSERT_GE(state_.pageCount, 2);
    // The first line after each page-start line holds the title's first letter.
    for (int page = 1; page <= state_.pageCount; ++page) {
      state_.marks.assign(size_t(state_.pageCount) + 1, 0);
      state_.marks[page] = -1;
      ASSERT_EQ(RunExtraction(), kNoError);
      std::string extract = ReadFile("tmp.kvr");
      ASSERT_FALSE(extract.empty()) << "page " << page;
      EXPECT_EQ(std::tolower(extract[0]), std::tolower(state_.titles[page][0])) << "page " << page;
    }
  }
}

// Random documents without CR extract as their CR LF forms do, after the
// page scan of each: the same titles, the same extract for the same marks.
TEST_F(ExtractionTest, LfDocumentsExtractAsTheirCrLfForms) {
  std::mt19937 random(1818);
  static const std::string kPieces[] = {
      "\n", "\n\n", std::string(1, '\0'), "\n\x0c P", "\n\x0c", "\"", ",", " ", "\x1a"};
  int scanned = 0;
  for (int round = 0; round < 200; ++round) {
    std::string lf = "Title\n\x0c First\n";
    const size_t size = round % 40 == 0 ? 2 * base::kFileBlockSize : 50 + random() % 400;
    while (lf.size() < size) {
      const unsigned roll = random() % 100;
      if (roll < 25) {
        const std::string& piece = kPieces[random() % std::size(kPieces)];
        if (piece != "\x1a" || random() % 8 == 0) lf += piece;
      } else {
        lf += static_cast<char>('a' + random() % 26);
      }
    }
    const std::string crlf = test::CrLfForm(lf);
    SCOPED_TRACE("round " + std::to_string(round) + ": " +
                 ::testing::PrintToString(lf.substr(0, 200)));
    // The same marks for both: every page with a chance of one in two (a
    // page takes at least two bytes).
    std::vector<int> marks;
    for (int page = 1; page <= int(lf.size() / 2); ++page)
      if (random() % 2 == 0) marks.push_back(page);
    auto scanAndExtract = [&](const std::string& document) {
      Fresh();
      WriteFile(kDocumentName, document);
      std::vector<std::string> titles;
      try {
        Scan();
        for (int page = 1; page <= state_.pageCount; ++page)
          titles.emplace_back(state_.titles[page]);
      } catch (const base::NormalEnd&) {
        titles.push_back("(no page)");
      }
      titles.push_back(state_.documentTitle);
      EXPECT_EQ(Extract(document, marks), kNoError);
      EXPECT_EQ(LineStartsHanded(), LineStartsRead());
      return std::make_pair(titles, ReadFile("tmp.kvr"));
    };
    const auto [lfTitles, lfExtract] = scanAndExtract(lf);
    const auto [crlfTitles, crlfExtract] = scanAndExtract(crlf);
    EXPECT_EQ(lfTitles, crlfTitles);
    EXPECT_EQ(lfExtract, crlfExtract);
    if (HasFailure()) return;
    scanned += lfTitles.size() > 2;
  }
  EXPECT_GT(scanned, 100);  // most documents had pages to extract
}

// The first CR past the first block, after LF lines of marked pages: the
// extract is what the CR rule copies, written over what the LF rule wrote
// first (more than a write buffer of it), and the bar counts from 0 again.
TEST_F(ExtractionTest, LateCrKeepsTheCrReading) {
  std::string document = "Title,\n\x0c A\n";
  while (document.size() < 2 * base::kFileBlockSize) document += "a line of page A\n";
  // By the CR rule all of that, up to the CR, is one line before the first page.
  document += "x\r\n\x0c B\r\nb1\r\n";
  ASSERT_EQ(Extract(document, {1}), kNoError);
  EXPECT_EQ(ReadFile("tmp.kvr"), "b1\r\n");
  // Every byte but the three CR LFs is a character read: 79.999 of 80 cells
  // (counted twice over, the LF reading and then the CR reading, the bar
  // would be full).
  EXPECT_EQ(BarRuns(), (std::vector<std::pair<int, int>>{{kFull, 79}, {kHalf, 1}}));
}

// Pages are counted past what 16 bits hold: 65537 page-start lines do not
// bring the count round to page 1 again, and the last page is page 65537.
TEST_F(ExtractionTest, PageCountDoesNotWrapAround) {
  std::string document = Pages(100, 1);
  for (int page = 101; page <= 65537; ++page) document += "\x0c\r\n";
  document += "late\r\n";
  ASSERT_EQ(Extract(document, {1}), kNoError);
  EXPECT_EQ(ReadFile("tmp.kvr"), "p1.1\r\n");
  ASSERT_EQ(Extract(document, {65537}), kNoError);
  EXPECT_EQ(ReadFile("tmp.kvr"), "late\r\n");
}

// A document grown since its list was made: the pages past the marks are
// never copied.
TEST_F(ExtractionTest, PagesPastTheMarksAreNotCopied) {
  ASSERT_EQ(Extract(Pages(150, 1), {2}), kNoError);
  EXPECT_EQ(state_.marks.size(), 3u);
  EXPECT_EQ(ReadFile("tmp.kvr"), "p2.1\r\n");
}

TEST_F(ExtractionTest, FinalBar) {
  struct Case {
    const char* name;
    std::string document;
    std::vector<std::pair<int, int>> runs;
  } cases[] = {
      // 100 lines of 78 characters: 7800 of 8000 bytes read as characters.
      {"8000 bytes, 100 lines of 78",
       [] {
         std::string bytes;
         for (int line = 1; line <= 100; ++line)
           bytes += (line % 10 == 2 ? "\x0c" : "x") + std::string(77, 'a' + line % 26) + "\r\n";
         return bytes;
       }(),
       {{kFull, 78}, {kRest, 2}}},
      // Only a title item: the bar is drawn after it.
      {"a title item and nothing after it", "Title", {{kFull, 80}}},
      // Blanks before the title and the comma after it are consumed characters.
      {"the title item's characters", "  T,\r\n\r\n", {{kFull, 40}, {kRest, 40}}},
      // Changed since the scan to blanks only: no title item, no error.
      {"nothing but blanks",
       std::string(8, ' ') + std::string(8, '\0'),
       {{kFull, 40}, {kRest, 40}}},
      {"blanks before a code 26", "    \x1a   ", {{kFull, 40}, {kRest, 40}}},
      // Bytes after a code 26 count in the length but are never read.
      {"a code 26 halfway",
       std::string(39, 'x') + "\r\n" + "\x1a" + std::string(38, 'y'),
       {{kFull, 39}, {kRest, 41}}},
      // 1 of 32 bytes read: p = 2.5, the half cell.
      {"a half cell", "T\r\n" + std::string(29, '\0'), {{kFull, 2}, {kHalf, 1}, {kRest, 77}}},
      // LF line ends: 7800 characters of 7900 bytes, p = 78.99.
      {"100 lines of 78 with LF",
       [] {
         std::string bytes;
         for (int line = 1; line <= 100; ++line)
           bytes += (line % 10 == 2 ? "\x0c" : "x") + std::string(77, 'a' + line % 26) + "\n";
         return bytes;
       }(),
       {{kFull, 78}, {kHalf, 1}, {kRest, 1}}},
      // A quoted title counts the CR LF each LF in it stands for: 8 of 8.
      {"a quoted title over a LF", "\"ab\ncd\"\n", {{kFull, 80}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Extract(c.document, {}), kNoError);
    EXPECT_EQ(BarRuns(), c.runs);
    EXPECT_EQ(screen_.State().foreground, kBarRestColor);
    EXPECT_EQ(screen_.State().row, 24);
    EXPECT_EQ(screen_.State().column, 81);
    EXPECT_EQ(ReadFile("tmp.kvr"), "");
  }
}

// The bar is redrawn after every line: when a line cannot be read ("Out of
// string space" for one too long), row 24 shows the lines read before it.
TEST_F(ExtractionTest, BarAfterEveryLine) {
  // 998 characters read before the long line, of 3992 bytes: a quarter.
  std::string document = "T\r\n\x0c A\r\n";
  for (int line = 0; line < 994; ++line) document += "a\r\n";
  document += std::string(1000, 'L') + "\r\n";
  ASSERT_EQ(document.size(), 3992u);
  EXPECT_EQ(Extract(document, {1}, /*textSpaceLimit=*/500), base::kOutOfStringSpace);
  EXPECT_EQ(BarRuns(), (std::vector<std::pair<int, int>>{{kFull, 20}, {kRest, 60}}));
}

// A document emptied on disk since the scan: nothing read, no bar, an empty extract.
TEST_F(ExtractionTest, DocumentEmptiedSinceTheScan) {
  Fresh();
  screen_.SetColors(7, 0);
  screen_.MoveCursor(5, 7);
  const console::ScreenState before = screen_.State();
  WriteFile(kDocumentName, "");
  WriteFile("tmp.kvr", kOldExtract);
  HoldDocument();
  Mark({1});
  ASSERT_EQ(RunExtraction(), kNoError);
  EXPECT_EQ(ReadFile("tmp.kvr"), "");
  EXPECT_EQ(screen_.State().cells, before.cells);
  EXPECT_EQ(screen_.State().foreground, 7);
  EXPECT_EQ(screen_.State().row, 5);
  EXPECT_EQ(screen_.State().column, 7);
  EXPECT_TRUE(OnlyTheHeldFilesOpen());
}

// The file the page scan held is read, whatever the document's name leads
// to by the time of the extraction.
TEST_F(ExtractionTest, ReadsTheFileThePageScanHeld) {
  const std::string document = Pages(2, 2);
  struct Case {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"unchanged", [] {}},
      {"removed", [] { fs::remove(kDocumentName); }},
      {"another file renamed over it",
       [] {
         WriteFile("other.txt", Pages(3, 1));
         fs::rename("other.txt", kDocumentName);
       }},
      {"a folder in its place",
       [] {
         fs::remove(kDocumentName);
         fs::create_directory(kDocumentName);
       }},
      {"a link to a device in its place",
       [] {
         fs::remove(kDocumentName);
         fs::create_symlink("/dev/zero", kDocumentName);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    fs::remove_all(kDocumentName);
    WriteFile(kDocumentName, document);
    HoldDocument();
    c.change();
    Mark({2});
    // Twice: each extraction reads it from its first byte.
    for (int pass = 1; pass <= 2; ++pass) {
      ASSERT_EQ(RunExtraction(), kNoError) << "pass " << pass;
      EXPECT_EQ(ReadFile("tmp.kvr"), LinesOf({2}, 2)) << "pass " << pass;
    }
  }
}

// This process's name, set while the object lives: /proc/self/comm is a file
// that tells the size 0 and holds the name and a LF.
class ProcessName {
 public:
  static constexpr const char* kPath = "/proc/self/comm";
  explicit ProcessName(const std::string& name) : old_(ReadFile(kPath)) { WriteFile(kPath, name); }
  ~ProcessName() { WriteFile(kPath, old_.substr(0, old_.find('\n'))); }
  ProcessName(const ProcessName&) = delete;
  ProcessName& operator=(const ProcessName&) = delete;

 private:
  std::string old_;
};

// A file that tells the size 0 but holds data, as those of /proc do: listed
// and extracted, the bar's total what was read of it.
TEST_F(ExtractionTest, FileOfSizeZeroThatHoldsData) {
  const std::string document = "T\r\n\x0c A\r\nx1";
  const ProcessName name(document);
  ASSERT_EQ(ReadFile(ProcessName::kPath), document + "\n");
  ASSERT_EQ(fs::file_size(ProcessName::kPath), 0u);

  Fresh();
  ScanPages(screen_, state_, base::File::OpenForReading(ProcessName::kPath));
  ASSERT_EQ(state_.pageCount, 1);
  EXPECT_EQ(state_.titles[1], "A");
  Mark({1});
  ASSERT_EQ(RunExtraction(), kNoError);
  EXPECT_EQ(ReadFile("tmp.kvr"), "x1\n\r\n");
  // 7 characters of 11 bytes: p = 50.9.
  EXPECT_EQ(BarRuns(), (std::vector<std::pair<int, int>>{{kFull, 50}, {kHalf, 1}, {kRest, 29}}));
}

TEST_F(ExtractionTest, NewExtractIsTheOwnersOnly) {
  Fresh();
  WriteFile(kDocumentName, Pages(1, 1));
  HoldDocument();
  Mark({1});
  const mode_t oldMask = umask(0);  // the file's own mode, not narrowed by the mask
  const int error = RunExtraction();
  umask(oldMask);
  ASSERT_EQ(error, kNoError);
  struct stat st;
  ASSERT_EQ(stat("tmp.kvr", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(ReadFile("tmp.kvr"), "p1.1\r\n");
}

TEST_F(ExtractionTest, ExtractFileThatIsNoRegularFile) {
  const std::string document = Pages(2, 2);
  struct Case {
    const char* name;
    std::function<void()> make;
    int number;
  } cases[] = {
      {"a link to a file",
       [] {
         WriteFile("target.txt", "keep");
         fs::create_symlink("target.txt", "tmp.kvr");
       },
       base::kPathFileAccessError},
      {"a link to nowhere", [] { fs::create_symlink("target.txt", "tmp.kvr"); },
       base::kPathFileAccessError},
      {"a link to the document", [] { fs::create_symlink(kDocumentName, "tmp.kvr"); },
       base::kPathFileAccessError},
      {"a folder", [] { fs::create_directory("tmp.kvr"); }, base::kPathFileAccessError},
      {"a FIFO", [] { ASSERT_EQ(mkfifo("tmp.kvr", 0600), 0); }, base::kPathFileAccessError},
      // Made since start-up: the document is never emptied.
      {"a hard link to the document", [] { fs::create_hard_link(kDocumentName, "tmp.kvr"); },
       base::kPathFileAccessError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    fs::remove_all("tmp.kvr");
    fs::remove("target.txt");
    WriteFile(kDocumentName, document);
    HoldDocument();
    c.make();
    Mark({1});
    EXPECT_EQ(RunExtraction(), c.number);
    // Nothing written through a link: its target kept as it was, or not made.
    if (c.name == std::string("a link to a file")) {
      EXPECT_EQ(ReadFile("target.txt"), "keep");
    } else {
      EXPECT_FALSE(fs::exists("target.txt"));
    }
    if (fs::exists(kDocumentName)) {
      EXPECT_EQ(ReadFile(kDocumentName), document);
    }
    EXPECT_EQ(screen_.At(24, 1).character, ' ');  // stopped before any bar
  }
}

// Another reader's extract: refused before a byte of it changes, with
// nothing drawn; once its lock is gone the extraction runs.
TEST_F(ExtractionTest, ExtractLockedByAnotherReader) {
  Fresh();
  WriteFile(kDocumentName, Pages(1, 1));
  WriteFile("tmp.kvr", kOldExtract);
  const int theirs = open("tmp.kvr", O_RDONLY);
  ASSERT_GE(theirs, 0);
  ASSERT_EQ(flock(theirs, LOCK_EX | LOCK_NB), 0);
  HoldDocument();
  Mark({1});
  EXPECT_EQ(RunExtraction(), base::kPermissionDenied);
  EXPECT_EQ(ReadFile("tmp.kvr"), kOldExtract);
  EXPECT_EQ(screen_.At(kBarRow, 1).character, ' ');
  EXPECT_EQ(test::OpenDescriptors(), descriptors_ + 2);  // theirs and the document held
  close(theirs);
  Fresh();
  HoldDocument();
  Mark({1});
  ASSERT_EQ(RunExtraction(), kNoError);
  EXPECT_EQ(ReadFile("tmp.kvr"), "p1.1\r\n");
}

// Writes that meet the file-size limit end with "Disk full", and the bytes
// that fitted stay in tmp.kvr. Run in a child process for the limit.
TEST_F(ExtractionTest, DiskFullKeepsWhatWasWritten) {
  struct Case {
    const char* name;
    int linesEach;
    rlim_t limit;
  } cases[] = {
      {"held until the close", 40, 100},
      {"a full buffer written out during the reading", 60000, rlim_t(base::kFileBlockSize + 12345)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    const std::string document = Pages(2, c.linesEach);
    const std::string whole = LinesOf({1, 2}, c.linesEach);
    ASSERT_GT(whole.size(), c.limit);
    WriteFile(kDocumentName, document);
    WriteFile("tmp.kvr", kOldExtract);
    HoldDocument();
    Mark({1, 2});
    pid_t pid = fork();
    if (pid == 0) {
      rlimit limit{c.limit, c.limit};
      setrlimit(RLIMIT_FSIZE, &limit);
      _exit(RunExtraction());
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), base::kDiskFull);
    EXPECT_EQ(ReadFile("tmp.kvr"), whole.substr(0, c.limit));
  }
}

}  // namespace
}  // namespace app
