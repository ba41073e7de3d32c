// Tests of the page scan: documents as byte strings and the title, page count
// and page titles the scan must find in them (in their LF forms too), the
// documents it refuses, documents of many pages, and documents whose first CR
// comes late, which read as if the LFs before it were characters.
#include "app/page_scan.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/state.h"
#include "base/error.h"
#include "base/files.h"
#include "console/screen.h"
#include "document/text_space.h"
#include "tests/support/fixture.h"
#include "tests/support/line_ends.h"
#include "tests/support/raised_error.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

class PageScanTest : public test::ProgramTest {
 protected:
  // A new run, between the cases of one test.
  void Fresh() {
    state_ = ProgramState{};
    screen_ = console::Screen();
  }

  void Open(const std::string& bytes) { OpenPath(folder_.Write("doc.txt", bytes)); }
  void OpenPath(const std::string& path) {
    descriptors_ = test::OpenDescriptors();
    document_ = base::File::OpenForReading(path);
  }
  void Scan() { ScanPages(screen_, state_, std::move(document_)); }
  // Whether the scan closed the file it read, holding it apart.
  bool OnlyTheHeldFileOpen() const { return test::OpenDescriptors() == descriptors_ + 1; }

  // A document and, when it has only CR LF line ends, its LF form.
  static std::vector<std::string> FormsOf(const std::string& bytes) {
    std::vector<std::string> forms{bytes};
    if (test::OnlyCrLfEnds(bytes)) forms.push_back(test::LfForm(bytes));
    return forms;
  }

  std::vector<std::string> Titles() {
    std::vector<std::string> titles;
    for (int page = 1; page <= state_.pageCount; ++page) titles.emplace_back(state_.titles[page]);
    EXPECT_EQ(state_.titles.Count(), state_.pageCount);
    return titles;
  }

  ProgramState state_;
  base::File document_;
  int descriptors_ = 0;
  console::Screen screen_;
};

TEST_F(PageScanTest, TitleAndPages) {
  struct Case {
    std::string bytes;
    std::string title;
    std::vector<std::string> pages;
  } cases[] = {
      {"  My Book  \r\nintro\r\n\x0c Intro\r\nline\r\n\x0c Second\r\nline\r\n",
       "My Book",
       {"Intro", "Second"}},
      {"Part 1, Part 2\r\n\x0c P\r\n", "Part 1", {"P"}},  // " Part 2" is no page-start line
      {"\"Hello, world\" tail\r\n\x0c\x0cX\r\n", "Hello, world", {"X"}},
      {"\r\n\x0c A\r\n", "", {"A"}},
      // Page-start lines of one and two characters, empty pages, one at the end.
      {"T\r\n\x0c\r\n\x0c.\r\n\x0c.A\r\nx\r\n\x0c B", "T", {"", "", "A", "B"}},
      {"T\r\x0c A\rx\r\x0c B\r", "T", {"A", "B"}},         // CR-only line ends
      {"T\r\r\n\x0c A\r\r\n\x0c B\r\n", "T", {"A", "B"}},  // CR CR LF: an empty line between
      {"T\0i\0t\r\n\x0c\0 A\0B\r\n"s, "Tit", {"AB"}},
      {"T\r\n\0\x0c A\r\n\0x\x0c\r\n\0\r\n"s, "T", {"A"}},  // a form feed after a code 0
      {"My\n\rBook\r\n\x0c A\r\n", "MyBook", {"A"}},        // the title runs over a lone LF
      {"T\r\n\x0c A\r\n\x1a\x0c B\r\n\x0c C\r\n", "T", {"A"}},
      {"\x0c First\r\n\x0c Second\r\n", "\x0c First", {"Second"}},
      {"T\r\n\x0c A\x0c"
       "B\xff\r\n",
       "T",
       {"A\x0c"
        "B\xff"}},
      // A CR anywhere: a lone LF is a character, so after the comma the
      // rest of the file up to the CR is one line.
      {"T,\x0c A\nb\nc\r", "T", {"A\nb\nc"}},
      {"Title\nline\n\x0c Page\n\x1a\r", "Title", {"Page"}},  // a CR after the data: none
      // No CR at all: every LF ends a line.
      {"T,\x0c A\nb\n", "T", {"A"}},
      {"\"Two\nlines\"\n\x0c A\n", "Two\r\nlines", {"A"}},
  };
  for (const Case& c : cases) {
    for (const std::string& bytes : FormsOf(c.bytes)) {
      SCOPED_TRACE(::testing::PrintToString(bytes));
      Fresh();
      Open(bytes);
      Scan();
      EXPECT_EQ(state_.documentTitle, c.title);
      EXPECT_EQ(Titles(), c.pages);
      EXPECT_TRUE(OnlyTheHeldFileOpen());
    }
  }
}

// The first CR past the first block, after LF lines that hold page-start
// lines and a title: the scan reads the document as if those LFs were
// characters, as every document with a CR is read, and holds only the
// texts of that reading.
TEST_F(PageScanTest, LateCrKeepsTheCrReading) {
  std::string lfPart;
  for (int line = 0; lfPart.size() < base::kFileBlockSize + 5000; ++line)
    lfPart += (line % 50 == 1 ? "\x0c LF page\n" : "line " + std::to_string(line) + "\n");
  // A plain title drops LFs and runs to the first CR.
  std::string lfPartAsTitle;
  for (char c : lfPart)
    if (c != '\n') lfPartAsTitle += c;
  struct Case {
    const char* what;
    std::string bytes;
    std::string title;
    std::vector<std::string> pages;
  } cases[] = {
      {"pages after the CR", "Title," + lfPart + "x\r\x0c Real\r\nr1\r\n", "Title", {"Real"}},
      {"a quoted title over the CR",
       "\"Q\n" + lfPart + "\r\n\" \r\n\x0c A\r\n",
       "Q\n" + lfPart + "\r\n",
       {"A"}},
      {"a plain title up to the CR",
       "T\n" + lfPart + "\x0c Last\r\n",
       "T" + lfPartAsTitle + "\x0c Last",
       {}},
      {"the CR inside a page-start line",
       "T\n" + lfPart + "\x0c A\rB\r\n\x0c C\n",
       "T" + lfPartAsTitle + "\x0c A",
       {"C\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    Open(c.bytes);
    if (c.pages.empty()) {
      EXPECT_THROW(Scan(), base::NormalEnd);
    } else {
      Scan();
    }
    // Compared without printing: the titles may be long.
    EXPECT_TRUE(state_.documentTitle == c.title) << state_.documentTitle.size() << " characters";
    EXPECT_TRUE(Titles() == c.pages) << state_.pageCount << " pages";
    size_t held = state_.documentTitle.size();
    for (const std::string& page : c.pages) held += page.size();
    EXPECT_EQ(state_.texts.Held(), held);
    EXPECT_TRUE(OnlyTheHeldFileOpen());
  }
}

// The scan finds out as it reads whether the document is UTF-8 text: more
// valid sequences of two or more bytes than bytes that are not UTF-8 in its
// data (up to a code 26), in the title item, lines passed over and
// page-start lines.
TEST_F(PageScanTest, FindsOutWhetherTheTextIsUtf8) {
  using document::Encoding;
  struct Case {
    const char* name;
    std::string bytes;
    Encoding encoding;
    std::string title;
  } cases[] = {
      {"ASCII only", "T\r\n\x0c A\r\nline\r\n", Encoding::kCodePage437, "T"},
      {"in a line passed over", "T\r\n\x0c A\r\ncaf\xC3\xA9\r\n", Encoding::kUtf8, "T"},
      {"in the title", "Caf\xC3\xA9\r\n\x0c A\r\n", Encoding::kUtf8, "Caf\xC3\xA9"},
      {"in a page title", "T\r\n\x0c \xE2\x82\xAC\r\n", Encoding::kUtf8, "T"},
      {"code page 437 text", "Caf\x82\r\n\x0c A\r\n", Encoding::kCodePage437, "Caf\x82"},
      {"as many stray bytes as sequences", "Caf\xC3\xA9\r\n\x0c A\r\nx\xE9\r\n",
       Encoding::kCodePage437, "Caf\xC3\xA9"},
      {"more sequences than stray bytes", "Caf\xC3\xA9\r\n\x0c A\r\n\xC3\xA9t\xC3\xA9 x\xE9\r\n",
       Encoding::kUtf8, "Caf\xC3\xA9"},
      {"a Latin-1 page title among UTF-8 pages",
       "T\r\n\x0c \xE2\x82\xAC\r\n\x0c Fran\xE7"
       "ais\r\n\x0c \xC3\xA9t\xC3\xA9\r\n",
       Encoding::kUtf8, "T"},
      {"cut short at the end of the data", "T\r\n\x0c A\r\n\xC3\xA9\xC3", Encoding::kCodePage437,
       "T"},
      {"a code 0 inside a sequence", "T\r\n\x0c A\r\n\xC3\0\xA9\r\n"s, Encoding::kCodePage437, "T"},
      {"invalid only after the end of the data", "T\r\n\x0c \xC3\xA9\r\n\x1a\xFF\r\n",
       Encoding::kUtf8, "T"},
      {"a byte-order mark: not part of the title", "\xEF\xBB\xBFMy Book\r\n\x0c A\r\n",
       Encoding::kUtf8, "My Book"},
      {"a mark, then a quote", "\xEF\xBB\xBF\"Hi\" there\r\n\x0c A\r\n", Encoding::kUtf8, "Hi"},
      {"a mark in code page 437 text", "\xEF\xBB\xBFMy Book\r\n\x0c A\r\n\x82\r\n",
       Encoding::kCodePage437, "\xEF\xBB\xBFMy Book"},
      {"a mark after blanks stays", "  \xEF\xBB\xBFMy\r\n\x0c A\r\n", Encoding::kUtf8,
       "\xEF\xBB\xBFMy"},
      // The mark comes before the title item: a quoted title keeps its commas.
      {"a mark, then a quoted title with a comma", "\xEF\xBB\xBF\"Notes, drafts\"\r\n\x0c A\r\n",
       Encoding::kUtf8, "Notes, drafts"},
      // In code page 437 text the mark is three characters: the title is
      // plain, up to its comma.
      {"a mark and a quoted title in code page 437 text",
       "\xEF\xBB\xBF\"Notes, drafts\"\r\n\x0c A\r\n\x82\r\n", Encoding::kCodePage437,
       "\xEF\xBB\xBF\"Notes"},
  };
  for (const Case& c : cases) {
    Fresh();
    Open(c.bytes);
    Scan();
    EXPECT_EQ(state_.encoding, c.encoding) << c.name;
    EXPECT_EQ(state_.documentTitle, c.title) << c.name;
    const std::vector<std::string> titles = Titles();
    EXPECT_EQ(titles.size(), size_t(std::count(c.bytes.begin(), c.bytes.end(), '\x0c'))) << c.name;
    // The titles' space is what they hold now, the mark's three bytes given back.
    size_t held = state_.documentTitle.size();
    for (const std::string& title : titles) held += title.size();
    EXPECT_EQ(state_.texts.Held(), held) << c.name;
  }
}

// A quoted title after a mark runs over the lines up to its closing quote,
// page-start lines among them, as it would in the same document without the
// mark; in code page 437 text the title ends at the comma, and the page
// inside the quotes is listed.
TEST_F(PageScanTest, QuotedTitleAfterAMarkIsReadWhole) {
  const std::string quoted = "\"Notes, drafts\r\n\x0c X\r\nx\r\n\" tail\r\n\x0c A\r\na\r\n";
  struct Case {
    std::string bytes;
    std::string title;
    std::vector<std::string> pages;
  } cases[] = {
      {"\xEF\xBB\xBF" + quoted, "Notes, drafts\r\n\x0c X\r\nx\r\n", {"A"}},
      {quoted, "Notes, drafts\r\n\x0c X\r\nx\r\n", {"A"}},
      {"\xEF\xBB\xBF" + quoted + "\xFF\r\n", "\xEF\xBB\xBF\"Notes", {"X", "A"}},
  };
  for (const Case& c : cases) {
    for (const std::string& bytes : FormsOf(c.bytes)) {
      SCOPED_TRACE(::testing::PrintToString(bytes));
      Fresh();
      Open(bytes);
      Scan();
      EXPECT_EQ(state_.documentTitle, c.title);
      EXPECT_EQ(Titles(), c.pages);
      size_t held = state_.documentTitle.size();
      for (const std::string& page : c.pages) held += page.size();
      EXPECT_EQ(state_.texts.Held(), held);
    }
  }
}

// The file layer reads 256 KiB blocks: a sequence split between two of them
// is one character, in a run of plain lines and in a line that goes on past
// the block's end (read by the line reader), and cut short when the next
// block goes on with ASCII.
TEST_F(PageScanTest, ASequenceSplitBetweenTwoBlocksIsOneCharacter) {
  using document::Encoding;
  const size_t block = base::kFileBlockSize;
  auto lines = [](size_t bytes) {  // plain lines of 8 bytes each
    std::string text;
    while (text.size() + 8 <= bytes) text += "abcdef\r\n";
    return text + std::string(bytes - text.size(), 'x');
  };
  const std::string head = "T\r\n\x0c A\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    Encoding encoding;
  } cases[] = {
      {"in a run of plain lines", head + lines(block - head.size() - 1) + "\xC3\xA9\r\nx\r\n",
       Encoding::kUtf8},
      {"four bytes, three before the bound",
       head + lines(block - head.size() - 3) + "\xF0\x9F\x98\x80\r\nx\r\n", Encoding::kUtf8},
      {"in a line that goes on in the next block",
       head + std::string(block - head.size() - 1, 'y') + "\xE2\x82\xAC" + std::string(block, 'y') +
           "\r\n",
       Encoding::kUtf8},
      {"cut short by the next block", head + lines(block - head.size() - 1) + "\xC3z\r\n",
       Encoding::kCodePage437},
  };
  for (const Case& c : cases) {
    Fresh();
    Open(c.bytes);
    Scan();
    EXPECT_EQ(state_.encoding, c.encoding) << c.name;
    EXPECT_EQ(Titles(), std::vector<std::string>{"A"}) << c.name;
  }
}

TEST_F(PageScanTest, DocumentWithoutPagesEndsTheProgram) {
  for (std::string bytes : {"Title\r\nline\r\n"s, "Title\nline\n"s, "\x0c Only\r\n"s,
                            "\x0c Only\n"s, "Title\nline\n\x0c Page\n\r"s, "T,\n\x0c A\nx\r\n"s,
                            "T\r\n\x1a\x0c A\r\n"s, "T\n\x1a\x0c A\n"s}) {
    Fresh();
    Open(bytes);
    EXPECT_THROW(Scan(), base::NormalEnd) << ::testing::PrintToString(bytes);
    EXPECT_TRUE(OnlyTheHeldFileOpen());
    std::string shown;
    for (int column = 1; column <= 19; ++column) shown += char(screen_.CharAt(1, column));
    EXPECT_EQ(shown, "Isn't Kelvarn File!");
    EXPECT_EQ(screen_.State().row, 2);  // written as a line
  }
}

TEST_F(PageScanTest, DocumentWithoutDataIsInputPastEnd) {
  for (std::string bytes : {""s, "    "s, "\x1a\x0c A\r\n"s, "\xEF\xBB\xBF  "s}) {
    Fresh();
    Open(bytes);
    EXPECT_EQ(test::ErrorOf([&] { Scan(); }), base::kInputPastEndOfFile)
        << ::testing::PrintToString(bytes);
  }
}

TEST_F(PageScanTest, EveryPageIsListedWithAMarkOfZero) {
  for (int pages : {100, 101, 150, 5000}) {
    SCOPED_TRACE(pages);
    Fresh();
    std::string bytes = "Big\r\n";
    std::vector<std::string> expected;
    for (int p = 1; p <= pages; ++p) {
      expected.push_back("P" + std::to_string(p));
      bytes += "\x0c " + expected.back() + "\r\nline\r\n";
    }
    Open(bytes);
    Scan();
    EXPECT_EQ(Titles(), expected);
    EXPECT_EQ(state_.marks, MarkTable(size_t(pages) + 1, 0));
  }
}

TEST_F(PageScanTest, AMillionPagesAreListed) {
  constexpr int kPages = 1000000;
  std::string bytes = "Big\r\n";
  size_t titleBytes = 0;
  for (int p = 1; p <= kPages; ++p) {
    const std::string title = std::to_string(p);
    titleBytes += title.size();
    bytes += "\x0c " + title + (p % 2 ? "\r\n" : "\r\nline\r\n");
  }
  Open(bytes);
  Scan();
  ASSERT_EQ(state_.pageCount, kPages);
  EXPECT_EQ(state_.titles.Count(), kPages);
  EXPECT_EQ(state_.titles[1], "1");
  EXPECT_EQ(state_.titles[500001], "500001");
  EXPECT_EQ(state_.titles[kPages], "1000000");
  EXPECT_EQ(state_.titles.Bytes(), titleBytes);
  EXPECT_EQ(state_.texts.Held(), 3u + titleBytes);
  EXPECT_EQ(state_.marks.size(), size_t(kPages) + 1);
}

// The scan holds the file it read: the list is made again only when that
// file's size or last writing changes, not when its name is given to
// another file; made again, it holds only the new titles and no mark.
TEST_F(PageScanTest, ListedAgainWhenTheHeldFileChanged) {
  const std::string path = folder_.Write("doc.txt", "Doc\r\n\x0c Alpha\r\n\x0c Beta\r\n");
  OpenPath(path);
  Scan();
  state_.marks[2] = -1;
  EXPECT_FALSE(ListAgainIfChanged(screen_, state_));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(state_.marks[2], -1);

  auto rewrite = [&](const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  };
  rewrite("Book\r\n\x0c One\r\n\x0c Two\r\n\x0c Three\r\n");
  screen_ = console::Screen();
  screen_.WriteLine("the old list");
  EXPECT_TRUE(ListAgainIfChanged(screen_, state_));
  EXPECT_EQ(state_.documentTitle, "Book");
  EXPECT_EQ(Titles(), (std::vector<std::string>{"One", "Two", "Three"}));
  EXPECT_EQ(state_.marks, MarkTable(4, 0));
  EXPECT_EQ(state_.texts.Held(), 4u + 3u + 3u + 5u);
  EXPECT_EQ(screen_.CharAt(1, 1), ' ');  // the screen cleared
  EXPECT_TRUE(OnlyTheHeldFileOpen());
  EXPECT_FALSE(ListAgainIfChanged(screen_, state_));

  // The same size, written later.
  rewrite("Book\r\n\x0c Uno\r\n\x0c Dos\r\n\x0c Tres!\r\n");
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(1));
  EXPECT_TRUE(ListAgainIfChanged(screen_, state_));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Uno", "Dos", "Tres!"}));

  // Another file renamed over the name: the held one has not changed.
  const std::string other = folder_.Write("new.txt", "New\r\n\x0c Other\r\n");
  fs::rename(other, path);
  EXPECT_FALSE(ListAgainIfChanged(screen_, state_));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Uno", "Dos", "Tres!"}));
}

TEST_F(PageScanTest, ListedAgainWithoutPagesEndsTheProgram) {
  const std::string path = folder_.Write("doc.txt", "Doc\r\n\x0c Alpha\r\n");
  OpenPath(path);
  Scan();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "Doc\r\nno pages now\r\n";
  screen_.MoveCursor(12, 30);
  EXPECT_THROW(ListAgainIfChanged(screen_, state_), base::NormalEnd);
  std::string shown;
  for (int column = 1; column <= 19; ++column) shown += char(screen_.CharAt(1, column));
  EXPECT_EQ(shown, "Isn't Kelvarn File!");
  EXPECT_TRUE(OnlyTheHeldFileOpen());
}

// The space for texts makes room for every title, beside the room the
// other texts have, up to the bound of the titles (the machine's memory).
TEST_F(PageScanTest, TitlesAreChargedToTheSpaceForTexts) {
  Open("Doc\r\n\x0c Alpha\r\n\x0c Beta\r\n");
  Scan();
  EXPECT_EQ(state_.texts.Held(), 3u + 5u + 4u);

  // 200 bytes of titles, each line within a room of 20.
  std::string bytes = "Doc\r\n";
  for (int p = 0; p < 20; ++p) bytes += "\x0c " + std::string(10, char('a' + p)) + "\r\n";
  Fresh();
  state_.texts = document::TextSpace(20, 1000);
  Open(bytes);
  Scan();
  EXPECT_EQ(state_.pageCount, 20);
  EXPECT_EQ(state_.texts.Held(), 3u + 200u);
  EXPECT_EQ(state_.texts.Room(), 20u - 3u);

  Fresh();
  state_.texts = document::TextSpace(1000, 100);
  Open(bytes);
  EXPECT_EQ(test::ErrorOf([&] { Scan(); }), base::kOutOfStringSpace);
  EXPECT_EQ(state_.pageCount, 10);
}

}  // namespace
}  // namespace app
