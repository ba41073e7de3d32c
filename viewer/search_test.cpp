// Tests of the search through the viewed file: on files with every kind of
// line (tabs, codes 0, lone CRs and LFs, lines longer than a block, texts
// across the blocks' edges) the search must find the line and column that
// reading the file line by line and laying each line out finds, both ways,
// from any line; Esc between blocks stops it, and a long one shows progress.
#include "viewer/search.h"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <vector>

#include "base/files.h"
#include "document/line_reader.h"
#include "tests/support/fixture.h"
#include "tests/support/scripted_keyboard.h"
#include "viewer/shown_line.h"
#include "viewer/viewer.h"

namespace viewer {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using document::SearchText;
using Outcome = SearchResult::Outcome;

constexpr widgets::PromptLayout kRow{
    .row = 1, .firstColumn = 1, .lastColumn = 59, .colors = {console::kBlack, console::kCyan}};
class FileSearchTest : public test::ProgramTest {
 protected:
  std::string Cells(int row, int column, int count) const {
    std::string text;
    for (int c = column; c < column + count; ++c)
      text += static_cast<char>(screen_.At(row, c).character);
    return text;
  }

  // The viewer opened on the bytes with every line indexed, and the lines as
  // it shows them, read one by one from a second opening of the file.
  void Open(const std::string& bytes, size_t blockBytes = FileSearch::kBlockBytes) {
    search_.reset();
    const std::string path = folder_.Write("view.txt", bytes);
    viewer_.emplace(screen_, base::File::OpenForReading(path), "Title", texts_, encoding_);
    test::ScriptedKeyboard quiet;
    viewer_->IndexLines(quiet);
    reader_.emplace(base::File::OpenForReading(path), texts_);
    search_.emplace(*reader_, viewer_->Index(), blockBytes, scanSet_);
    lines_.clear();
    document::LineReader lines(base::File::OpenForReading(path), texts_);
    base::Text line;
    while (!lines.AtEndOfData()) {
      lines.ReadTextLine(line);
      lines_.push_back(line);
    }
    ASSERT_EQ(int32_t(lines_.size()), viewer_->Index().Count());
  }

  // What reading line by line and laying each out finds.
  SearchResult Expected(const SearchText& text, SearchDirection direction, int32_t first) const {
    const int step = direction == SearchDirection::kForward ? 1 : -1;
    SearchedLine units;
    for (int32_t line = first; line >= 1 && line <= int32_t(lines_.size()); line += step) {
      ShowLine(lines_[size_t(line - 1)], text, units, texts_, "view.txt");
      const size_t at = text.Find(units.keys);
      if (at != std::string_view::npos)
        return {Outcome::kFound, line, units.FirstColumn(at), units.LastColumn(at, text.Units())};
    }
    return {};
  }

  // The progress that never shows in a test.
  SearchProgress Later() { return {screen_, kRow, 1h}; }

  SearchResult Find(const SearchText& text, SearchDirection direction, int32_t first) {
    test::ScriptedKeyboard quiet;
    return search_->Find(text, direction, first, quiet, Later());
  }

  // The search from every line in `firsts`, both ways, against line by line.
  void ExpectAsLineByLine(const std::string& text, const std::vector<int32_t>& firsts) {
    const SearchText search(text, encoding_);
    for (SearchDirection direction : {SearchDirection::kForward, SearchDirection::kBackward}) {
      for (int32_t first : firsts) {
        const SearchResult want = Expected(search, direction, first);
        const SearchResult got = Find(search, direction, first);
        EXPECT_EQ(got.outcome, want.outcome)
            << "'" << text << "' from " << first
            << (direction == SearchDirection::kForward ? " forward" : " backward");
        EXPECT_EQ(got.line, want.line) << "'" << text << "' from " << first;
        EXPECT_EQ(got.column, want.column) << "'" << text << "' from " << first;
        EXPECT_EQ(got.lastColumn, want.lastColumn) << "'" << text << "' from " << first;
      }
    }
  }

  document::TextSpace texts_;
  console::Screen screen_;
  std::optional<Viewer> viewer_;
  std::optional<document::LineReader> reader_;  // the search's reading of the file
  std::optional<FileSearch> search_;
  std::vector<base::Text> lines_;
  document::Encoding encoding_ = document::Encoding::kCodePage437;
  document::simd::InstructionSet scanSet_ = document::TextScan::BestSet();
};

TEST_F(FileSearchTest, RandomLinesFoundAsReadingLineByLineFindsThem) {
  std::mt19937 random(4);
  // Words, blanks, tabs, codes 0, lone CRs and LFs, CR LF line ends.
  const std::vector<std::string> pieces = {
      "fox", "Fox", "FOX",  "f",    "ox",   " ",      "  ",      "\t", "\t\t", std::string(1, '\0'),
      "\r",  "\n",  "\r\n", "\r\n", "\r\n", "x\x80y", "lazy dog"};
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    std::string bytes;
    // A needle now and then: with texts that are rare, searches run over many blocks.
    const std::vector<std::string> needles = {"Needle", "nee dle", "nee\tdle", "nee\0dle"s,
                                              "nee\t\tdle"};
    while (bytes.size() < 4000)
      bytes += random() % 100 == 0 ? needles[random() % needles.size()]
                                   : pieces[random() % pieces.size()];
    // Small blocks, so that texts fall across their edges again and again.
    Open(bytes, FileSearch::kLeastBlockBytes + size_t(random() % 300));
    std::vector<int32_t> firsts;
    for (int32_t line = 1; line <= int32_t(lines_.size()); line += 1 + int32_t(random() % 9))
      firsts.push_back(line);
    firsts.push_back(int32_t(lines_.size()));
    for (const char* text : {"fox", "Fox", "f o", "x y", "o  x", " ", "   ", "ox\x80", "dog",
                             "zebra", "Needle", "needle", "nee dle", "e  d", "eed"}) {
      SCOPED_TRACE(text);
      ExpectAsLineByLine(text, firsts);
    }
  }
}

// A UTF-8 file: the text is found where its characters stand in any case
// when it has no capitals, at the column the clusters before it take (a
// wide character two), tabs widened by columns too; a match takes whole
// clusters; bytes that are not UTF-8 match nothing typed.
TEST_F(FileSearchTest, Utf8LinesFoundAsReadingLineByLineFindsThem) {
  encoding_ = document::Encoding::kUtf8;
  std::mt19937 random(8);
  const std::vector<std::string> pieces = {"caf\xC3\xA9",
                                           "CAF\xC3\x89",
                                           "\xC3\xA9",
                                           "\xE4\xB8\xAD\xE6\x96\x87",
                                           "\xD0\xB6",
                                           "\xF0\x9F\x98\x80",
                                           " ",
                                           "\t",
                                           "\r\n",
                                           "\r\n",
                                           "fox",
                                           "\x82",
                                           "\xC3",
                                           "\xBD",
                                           "\xC2\xBD",
                                           std::string(1, '\0'),
                                           "\xC3\x96lmann",
                                           "e\xCC\x81",
                                           "\xE2\x84\xAA"
                                           "ey",
                                           "\xCE\xA3\xCF\x82"};
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    std::string bytes;
    while (bytes.size() < 3000) bytes += pieces[random() % pieces.size()];
    Open(bytes, FileSearch::kLeastBlockBytes + size_t(random() % 300));
    std::vector<int32_t> firsts;
    for (int32_t line = 1; line <= int32_t(lines_.size()); line += 1 + int32_t(random() % 7))
      firsts.push_back(line);
    // café, Café, é, ½, "é f", "fox é", e, fox, " é", "éé", ölmann, the
    // cluster é, key, σσ, 中文, a blank and 中.
    for (const char* text :
         {"caf\xC3\xA9", "Caf\xC3\xA9", "\xC3\xA9", "\xC2\xBD", "\xC3\xA9 f", "fox \xC3\xA9", "e",
          "fox", " \xC3\xA9", "\xC3\xA9\xC3\xA9", "\xC3\xB6lmann", "e\xCC\x81", "key",
          "\xCF\x83\xCF\x83", "\xE4\xB8\xAD\xE6\x96\x87", " \xE4\xB8\xAD"}) {
      SCOPED_TRACE(text);
      ExpectAsLineByLine(text, firsts);
    }
  }
}

TEST_F(FileSearchTest, TextsAcrossBlockEdgesAndInLinesLongerThanABlock) {
  // Blocks of the size the viewer reads, lines of 999 characters and CR LF,
  // and one line of 600,000 characters, longer than a block, with texts at
  // its start, in its middle, at 512 KiB and at its end.
  std::string bytes;
  std::vector<int32_t> firsts;
  const std::string filler(999, 'a');
  for (int line = 1; line <= 800; ++line) {
    std::string text = filler;
    text.replace(size_t(line * 37 % 990), 5, line % 2 ? "Needle" : "need\tle");
    bytes += text + "\r\n";
    if (line % 50 == 1) firsts.push_back(line);
  }
  std::string longLine(600000, 'b');
  for (size_t at : {size_t{0}, size_t{300000}, size_t{524280}, size_t{599994}})
    longLine.replace(at, 6, "Needle");
  bytes += longLine + "\r\n" + "last Needle\r\n";
  Open(bytes);
  firsts.push_back(800);
  firsts.push_back(801);
  firsts.push_back(802);
  for (const char* text : {"Needle", "needle", "need    le", "dle", "aaN", "bbbN", "zebra"}) {
    SCOPED_TRACE(text);
    ExpectAsLineByLine(text, firsts);
  }
}

TEST_F(FileSearchTest, TextsWhoseFirstBlanksATabAtALinesStartShows) {
  // Each text begins with blanks that a tab at the start of a line shows: its
  // bytes would begin before the line (before the file, on line 1), its
  // anchor stands in the line. Small blocks: such a line also starts a block.
  Open("\tx first\r\nsecond\r\n\tx third\r\n\t\tx\r\nab\0\r\n\tcd\r\n"s,
       FileSearch::kLeastBlockBytes);
  for (const char* text :
       {"  x", "       x", " x third", "  cd", "        cd", "               x"}) {
    SCOPED_TRACE(text);
    ExpectAsLineByLine(text, {1, 2, 3, 4, 5, 6});
  }
}

TEST_F(FileSearchTest, NothingToFindBeyondTheEndsAndWithoutLines) {
  Open("one\r\ntwo\r\nthree");
  const SearchText text("o");
  EXPECT_EQ(Find(text, SearchDirection::kForward, 4).outcome, Outcome::kNotFound);
  EXPECT_EQ(Find(text, SearchDirection::kBackward, 0).outcome, Outcome::kNotFound);
  EXPECT_EQ(Find(SearchText(""), SearchDirection::kForward, 1).outcome, Outcome::kNotFound);
  const SearchResult last = Find(SearchText("three"), SearchDirection::kForward, 3);
  EXPECT_EQ(last.line, 3);
  EXPECT_EQ(last.column, 1);
  // The data ends at the first code 26: what follows is no line.
  Open("one\r\n\x1a two\r\n");
  EXPECT_EQ(Find(SearchText("two"), SearchDirection::kForward, 1).outcome, Outcome::kNotFound);
}

TEST_F(FileSearchTest, EscBetweenBlocksStopsTheSearchAndProgressShows) {
  std::string bytes;
  while (bytes.size() < 3 * base::kFileBlockSize) bytes += "nothing to see on this line\r\n";
  bytes += "the end\r\n";
  Open(bytes);
  const SearchText text("end");
  // Two looks find nothing, the third finds Esc.
  test::ScriptedKeyboard escAfterTwo({console::Key(), console::Key(), console::keys::kEsc});
  const SearchResult stopped =
      search_->Find(text, SearchDirection::kForward, 1, escAfterTwo, {screen_, kRow, 0ms});
  EXPECT_EQ(stopped.outcome, Outcome::kStopped);
  EXPECT_EQ(escAfterTwo.Left(), 0u);
  EXPECT_EQ(Cells(1, 1, 11), "Searching: ");
  EXPECT_EQ(Cells(1, 14, 12), "%   Esc stop");
  EXPECT_EQ(screen_.At(1, 1).attribute, console::AttributeOf(kRow.colors));
  // Another key is no Esc: the search goes on to the end.
  test::ScriptedKeyboard otherKey({console::keys::kDown});
  const SearchResult found = search_->Find(text, SearchDirection::kForward, 1, otherKey, Later());
  EXPECT_EQ(found.outcome, Outcome::kFound);
  EXPECT_EQ(found.line, int32_t(lines_.size()));
  EXPECT_EQ(found.column, 5);
  // Backward from the last line, stopped the same way.
  test::ScriptedKeyboard esc({console::keys::kEsc});
  EXPECT_EQ(search_->Find(SearchText("zebra"), SearchDirection::kBackward, found.line, esc, Later())
                .outcome,
            Outcome::kStopped);
}

TEST_F(FileSearchTest, SixteenByteScanFindsTheSame) {
  scanSet_ = document::simd::InstructionSet::kSse2;
  std::string bytes;
  for (int line = 1; line <= 3000; ++line)
    bytes += (line % 97 == 0 ? "with\ta Tab\0 here" : "plain words only") + std::string("\r\n");
  Open(bytes);
  ExpectAsLineByLine("a tab", {1, 50, 97, 98, 1500, 3000});
  ExpectAsLineByLine("Tab here", {1, 50, 97, 98, 1500, 3000});
}

}  // namespace
}  // namespace viewer
