// Tests of the document reading: small documents as byte strings read into
// lines and title items, by the CR rule and, where a case has only CR LF line
// ends, by the LF rule in its LF form too; lines across the file layer's
// block boundary, a line far longer than a block, the space for texts, the
// CR that the LF rule notes, and random documents without CR read by the LF
// rule as their CR LF forms are read by the CR rule.
#include "document/line_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "document/text_space.h"
#include "tests/support/fixture.h"
#include "tests/support/line_ends.h"
#include "tests/support/raised_error.h"

namespace document {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;  // byte strings with code 0 in them

using Lines = std::vector<std::string>;

using test::CrLfForm;
using test::DataOf;
using test::LfForm;
using test::OnlyCrLfEnds;

const char* NameOf(LineEnds ends) {
  return ends == LineEnds::kLf ? "LF rule" : "CR rule";
}

class DocumentTest : public test::ProgramTest {
 protected:
  // Writes the bytes to a file and opens it for reading by `ends`.
  void Open(const std::string& bytes, LineEnds ends = LineEnds::kCr) {
    const std::string path = folder_.Write("doc.txt", bytes);
    reader_.emplace(base::File::OpenForReading(path), texts_, ends);
  }
  LineReader& Reader() { return *reader_; }

  // The forms a case is read in: as it is by the CR rule, and its LF form by
  // the LF rule when it has only CR LF line ends.
  static std::vector<std::pair<std::string, LineEnds>> FormsOf(const std::string& bytes) {
    std::vector<std::pair<std::string, LineEnds>> forms{{bytes, LineEnds::kCr}};
    if (OnlyCrLfEnds(bytes)) forms.push_back({LfForm(bytes), LineEnds::kLf});
    return forms;
  }

  // Every line up to the end of the data. Checks on the way that the bytes
  // each line reports consumed are exactly how far the file moved.
  Lines ReadAll() {
    Lines lines;
    base::Text line;
    while (!Reader().AtEndOfData()) {
      int64_t before = Reader().File().Position();
      int64_t consumed = Reader().ReadTextLine(line);
      EXPECT_GT(consumed, 0);
      EXPECT_EQ(Reader().File().Position(), before + consumed);
      lines.push_back(line);
    }
    return lines;
  }

  TextSpace texts_;
  std::optional<LineReader> reader_;
};

TEST_F(DocumentTest, TextLines) {
  struct Case {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},  // no empty line after a final line end
      {"a\r\nb", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\r\n\r\n", {"a", ""}},
      {"\r\n", {""}},
      {"a\nb\r\n", {"a\nb"}},
      {"a\n\nb\n", {"a\n\nb\n"}},
      {"a\n\rb\r\n", {"a\n\rb"}},    // a CR right after a lone LF is a character
      {"a\n\n\rb\r", {"a\n\n\rb"}},  // ... and after a run of them
      {"a\n\r\rb", {"a\n\r", "b"}},  // the second CR follows a CR: it ends the line
      {"\n\r\n\r", {"\n\r\n\r"}},    // no CR there ended a line, so no LF belongs to one
      {"a\0b\r\n"s, {"ab"}},
      {"\0\0\r\n\0"s, {"", ""}},  // a code 0 is not the end of the data
      {"a\n\0\rb"s, {"a\n\rb"}},  // zeros are dropped before the CR rule sees them
      {"a\r\0\nb"s, {"a", "b"}},
      {"a\r\nb\x1a\r\nc", {"a", "b"}},  // nothing after a code 26 is read
      {"a\r\x1a", {"a"}},
      {"\x1a"
       "abc",
       {}},
      {"\x0c Intro\r\n\x0c\r\n", {"\x0c Intro", "\x0c"}},
      {"\t\xff\x80\x0c\r\n", {"\t\xff\x80\x0c"}},
  };
  for (const Case& c : cases) {
    for (const auto& [bytes, ends] : FormsOf(c.bytes)) {
      SCOPED_TRACE(::testing::PrintToString(bytes) + " by the " + NameOf(ends));
      Open(bytes, ends);
      EXPECT_EQ(ReadAll(), c.lines);

      // Passing over the lines moves through the file exactly as reading them.
      Open(bytes, ends);
      std::vector<int64_t> lengths;
      int64_t end = 0;
      while (!Reader().AtEndOfData()) {
        int64_t characters = -1;
        end += Reader().SkipTextLine(&characters);
        lengths.push_back(characters);
      }
      std::vector<int64_t> expected;
      for (const std::string& line : c.lines) expected.push_back(int64_t(line.size()));
      EXPECT_EQ(lengths, expected);
      EXPECT_EQ(end, int64_t(DataOf(bytes).size()));
      EXPECT_FALSE(Reader().MetCarriageReturn());
    }
  }
}

// What only the LF rule reads so: every LF ends a line, a code 0 before it
// is dropped, and a CR is a character that the rule notes.
TEST_F(DocumentTest, TextLinesByTheLfRule) {
  struct Case {
    std::string bytes;
    Lines lines;
    bool metCr;
  } cases[] = {
      {"a\nb\n\nc", {"a", "b", "", "c"}, false},
      {"\n\n", {"", ""}, false},
      {"a\0\nb\n\0"s, {"a", "b", ""}, false},
      {"a\nb\x1a\rc\n", {"a", "b"}, false},  // a CR after the end of the data is never read
      {"a\rb\nc", {"a\rb", "c"}, true},
      {"a\n\0\r\n"s, {"a", "\r"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    Open(c.bytes, LineEnds::kLf);
    EXPECT_EQ(ReadAll(), c.lines);
    EXPECT_EQ(Reader().MetCarriageReturn(), c.metCr);
  }
}

TEST_F(DocumentTest, TitleItem) {
  struct Case {
    std::string bytes;
    std::string title;
    int64_t count;  // characters consumed, the closing line end not counted
    Lines rest;     // the lines read after it
  } cases[] = {
      {"  My Book  \r\nnext", "My Book", 11, {"next"}},
      {"Part 1, Part 2\r\n", "Part 1", 7, {" Part 2"}},
      {"\"Hello, world\" tail\r\n", "Hello, world", 15, {"tail"}},
      {"\"Hello, world\"  ,x\r\n", "Hello, world", 17, {"x"}},
      {"\"a\r\nb\"\r\nnext", "a\r\nb", 6, {"next"}},
      {"\"a\" \r\n\r\n", "a", 4, {""}},
      {"\"open to the end", "open to the end", 16, {}},
      {"\"\"", "", 2, {}},
      {"\r\nx", "", 0, {"x"}},
      {",x", "", 1, {"x"}},
      {"   \r\n", "", 3, {}},
      {"ab\ncd,e", "abcd", 6, {"e"}},       // LFs dropped
      {"ab\n\rcd\r\nz", "abcd", 6, {"z"}},  // and a CR right after one
      {"ab\n\n\rcd\rz", "abcd", 7, {"z"}},
      {"ab\n\r\rz", "ab", 4, {"z"}},       // a second CR ends the title
      {"a\0b\0\r\0\nz"s, "ab", 2, {"z"}},  // zeros dropped, not counted
      {"\0\"q\"\r\n"s, "q", 3, {}},
      {"\t  Title \t  \r\n",
       "Title \t",
       12,
       {}},  // tabs and blanks at the start, blanks at the end
      {"\t\"Quoted, more\r\n", "Quoted", 9, {" more"}},
      {"\t\"a\"b \r\n", "a", 6, {}},
      {"\t\"", "", 2, {}},
      {"x\x1ay", "x", 1, {}},
      {"\x0c Page\r\n", "\x0c Page", 6, {}},
  };
  for (const Case& c : cases) {
    // In the LF form a quoted title keeps the CR LF its LF stands for, and
    // counts both.
    for (const auto& [bytes, ends] : FormsOf(c.bytes)) {
      SCOPED_TRACE(::testing::PrintToString(bytes) + " by the " + NameOf(ends));
      Open(bytes, ends);
      base::Text title = "old";
      EXPECT_EQ(Reader().ReadTitleItem(title), c.count);
      EXPECT_EQ(title, c.title);
      EXPECT_EQ(ReadAll(), c.rest);
    }
  }
}

// The title items that only the LF rule reads so: a plain title ends at its
// LF, and a CR looked at is noted.
TEST_F(DocumentTest, TitleItemByTheLfRule) {
  struct Case {
    std::string bytes;
    std::string title;
    int64_t count;
    Lines rest;
    bool metCr;
  } cases[] = {
      {"ab\ncd,e", "ab", 2, {"cd,e"}, false},
      {"  T \n\nx", "T", 4, {"", "x"}, false},
      {"\"a\n\nb\"  \nc", "a\r\n\r\nb", 10, {"c"}, false},
      {"\"a\"\n", "a", 3, {}, false},
      {"\t\"Q\"r\n", "Q", 5, {}, false},
      {"a\0b\0\nz"s, "ab", 2, {"z"}, false},
      {"ab\rcd\n", "ab\rcd", 5, {}, true},
      {"\"a\rb\"", "a\rb", 5, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    Open(c.bytes, LineEnds::kLf);
    base::Text title = "old";
    EXPECT_EQ(Reader().ReadTitleItem(title), c.count);
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(ReadAll(), c.rest);
    EXPECT_EQ(Reader().MetCarriageReturn(), c.metCr);
  }
}

// No data for the title item: "Input past end of file", which names the
// file for the report, the words left to the report.
TEST_F(DocumentTest, TitleItemWithoutData) {
  for (LineEnds ends : {LineEnds::kCr, LineEnds::kLf}) {
    for (std::string bytes : {""s, "   "s, "\x1a"s, "  \x1a text"s, " \0 \0"s}) {
      SCOPED_TRACE(::testing::PrintToString(bytes) + " by the " + NameOf(ends));
      Open(bytes, ends);
      base::Text title;
      const std::optional<base::RunTimeError> error =
          test::RaisedError([&] { Reader().ReadTitleItem(title); });
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(error->number, base::kInputPastEndOfFile);
      EXPECT_EQ(error->file, (base::FileFailure{folder_.PathOf("doc.txt"), ""}));
    }
  }
}

// A byte-order mark passed over before the title item: the item then reads
// as in the same document without it. Only a whole mark at the file's
// position is one.
TEST_F(DocumentTest, ByteOrderMarkBeforeTheTitleItem) {
  struct Case {
    std::string bytes;
    bool mark;
    std::string title;
    Lines rest;
  } cases[] = {
      {"\xEF\xBB\xBF\"Notes, drafts\"\r\nnext", true, "Notes, drafts", {"next"}},
      {"\xEF\xBB\xBF\"T\r\n\x0c X\r\n\" tail\r\nnext", true, "T\r\n\x0c X\r\n", {"tail", "next"}},
      {"\xEF\xBB\xBF  My Book, more\r\n", true, "My Book", {" more"}},
      {"\xEF\xBB\xBF", true, "", {}},  // nothing after it: no title item to read
      {"  \xEF\xBB\xBFMy\r\n", false, "\xEF\xBB\xBFMy", {}},
      {"\xEF\xBB\"Q, R\"\r\n", false, "\xEF\xBB\"Q", {" R\""}},
      {"\"Notes, drafts\"\r\n", false, "Notes, drafts", {}},
  };
  for (const Case& c : cases) {
    for (const auto& [bytes, ends] : FormsOf(c.bytes)) {
      SCOPED_TRACE(::testing::PrintToString(bytes) + " by the " + NameOf(ends));
      Open(bytes, ends);
      EXPECT_EQ(Reader().SkipByteOrderMark(), c.mark);
      EXPECT_EQ(Reader().File().Position(), c.mark ? 4 : 1);
      if (!Reader().AtEndOfData()) {
        base::Text title;
        Reader().ReadTitleItem(title);
        // By the LF rule a quoted title holds CR LF for each LF.
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(ReadAll(), c.rest);
      }
    }
  }
}

// The codes that matter placed around the end of the first block: a line end,
// a lone LF and its CR, a zero, and a code 26 split across two reads; by the
// LF rule a zero before a LF and a CR.
TEST_F(DocumentTest, LinesAcrossTheBlockBoundary) {
  const size_t block = base::kFileBlockSize;
  struct Case {
    std::string tail;  // starts at the block's last byte, or one or two before it
    Lines after;       // the lines that follow the filler line
    std::string fillerEnd;
    bool lfRuleOnly = false;
  } cases[] = {
      {"\r\nnext\r\n", {"next"}, ""},
      {"\r\0\nnext"s, {"next"}, ""},
      {"\r\rnext", {"", "next"}, ""},
      {"\n\rmore\r\nnext", {"next"}, "\n\rmore"},
      {"\0\0\rnext"s, {"next"}, ""},
      {"\x1anext\r\n", {}, ""},
      {"x\x1a", {}, "x"},
      {"\0\nnext\n"s, {"next"}, "", true},
      {"\rmore\nnext\n", {"next"}, "\rmore", true},
  };
  for (const Case& c : cases) {
    const auto forms = c.lfRuleOnly
                           ? std::vector<std::pair<std::string, LineEnds>>{{c.tail, LineEnds::kLf}}
                           : FormsOf(c.tail);
    for (const auto& [tail, ends] : forms) {
      const std::string first = ends == LineEnds::kLf ? "T\n" : "T\r\n";
      for (size_t shift : {0, 1, 2}) {
        SCOPED_TRACE(::testing::PrintToString(tail) + " by the " + NameOf(ends) + ", shift " +
                     std::to_string(shift));
        // The tail starts at block - 1 - shift.
        const std::string filler(block - 1 - shift - first.size(), 'f');
        Open(first + filler + tail, ends);
        Lines lines = ReadAll();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "T");
        if (lines.size() < 2) {
          ADD_FAILURE() << "no filler line";
          continue;
        }
        EXPECT_EQ(lines[1], filler + c.fillerEnd);
        EXPECT_EQ(Lines(lines.begin() + 2, lines.end()), c.after);
      }
    }
  }
}

TEST_F(DocumentTest, LineEndsOfTheFirstBlock) {
  const size_t block = base::kFileBlockSize;
  struct Case {
    const char* what;
    std::string bytes;
    LineEnds ends;
  } cases[] = {
      {"CR LF", "a\r\nb\n", LineEnds::kCr},
      {"a CR alone", "a\nb\rc\n", LineEnds::kCr},
      {"LF", "a\nb\n", LineEnds::kLf},
      {"no line end", "a", LineEnds::kLf},
      {"empty", "", LineEnds::kLf},
      {"a CR after the end of the data", "a\n\x1a\r\n", LineEnds::kLf},
      {"a CR as the block's last byte", std::string(block - 1, 'a') + "\r\n", LineEnds::kCr},
      {"a CR only past the first block", std::string(block, '\n') + "\r\n", LineEnds::kLf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.bytes);
    EXPECT_EQ(Reader().LineEndsOfFirstBlock(), c.ends);
  }
}

// A CR past the first block, after many LF lines: reading by the LF rule
// notes it at the line that holds it, not before; setting the rule again
// forgets it.
TEST_F(DocumentTest, LfRuleNotesALateCr) {
  std::string bytes;
  int lfLines = 0;
  while (bytes.size() < base::kFileBlockSize + 1000) {
    bytes += "line " + std::to_string(lfLines++) + "\n";
  }
  Open(bytes + "late\r\nafter\n", LineEnds::kLf);
  base::Text line;
  for (int i = 0; i < lfLines; ++i) {
    Reader().ReadTextLine(line);
    ASSERT_FALSE(Reader().MetCarriageReturn()) << "line " << i;
  }
  EXPECT_EQ(line, "line " + std::to_string(lfLines - 1));
  Reader().ReadTextLine(line);
  EXPECT_EQ(line, "late\r");
  EXPECT_TRUE(Reader().MetCarriageReturn());
  Reader().SetRule(LineEnds::kCr);
  EXPECT_FALSE(Reader().MetCarriageReturn());
  EXPECT_EQ(Reader().Rule(), LineEnds::kCr);
}

// Random documents without CR, read by the LF rule, read as their CR LF
// forms by the CR rule: the same title item, its count, and the same lines,
// after the title item and from the first byte. Some are longer than a block.
TEST_F(DocumentTest, LfDocumentsReadAsTheirCrLfForms) {
  std::mt19937 random(18);
  static const std::string kPieces[] = {"\n", "\n\n", std::string(1, '\0'), "\x0c", "\"", ",",
                                        " ",  "\t",   "\x0c Page\n"};
  struct Reading {
    int error = 0;
    std::string title;
    int64_t count = -1;
    Lines afterTitle, whole;
  };
  auto read = [&](const std::string& bytes, LineEnds ends) {
    Reading r;
    Open(bytes, ends);
    r.error = test::ErrorOf([&] {
      base::Text title;
      r.count = Reader().ReadTitleItem(title);
      r.title = title;
      r.afterTitle = ReadAll();
    });
    Reader().File().Seek(1);
    r.whole = ReadAll();
    EXPECT_FALSE(Reader().MetCarriageReturn());
    return r;
  };
  for (int round = 0; round < 300; ++round) {
    const size_t size = round % 50 == 0 ? base::kFileBlockSize + random() % 200 : random() % 300;
    std::string bytes;
    while (bytes.size() < size) {
      const unsigned roll = random() % 100;
      if (roll < 30) {
        bytes += kPieces[random() % std::size(kPieces)];
      } else if (roll == 30 && random() % 4 == 0) {
        bytes += kEndOfData;
      } else {
        bytes += static_cast<char>('a' + random() % 26);
      }
    }
    SCOPED_TRACE("round " + std::to_string(round) + ": " +
                 ::testing::PrintToString(bytes.substr(0, 300)));
    const Reading lf = read(bytes, LineEnds::kLf);
    const Reading crlf = read(CrLfForm(bytes), LineEnds::kCr);
    EXPECT_EQ(lf.error, crlf.error);
    EXPECT_EQ(lf.title, crlf.title);
    EXPECT_EQ(lf.count, crlf.count);
    EXPECT_EQ(lf.afterTitle, crlf.afterTitle);
    EXPECT_EQ(lf.whole, crlf.whole);
    if (HasFailure()) return;
  }
}

TEST_F(DocumentTest, LineFarLongerThanABlock) {
  std::string bytes, expected;
  for (size_t i = 0; bytes.size() < 5 * base::kFileBlockSize; ++i) {
    std::string piece = "word" + std::to_string(i) + (i % 1000 == 0 ? "\0\n"s : " "s);
    bytes += piece;
    for (char c : piece)
      if (c != 0) expected += c;
  }
  Open(bytes + "\r\nlast");
  base::Text line;
  EXPECT_EQ(Reader().ReadTextLine(line), int64_t(bytes.size()) + 2);
  EXPECT_EQ(line, expected);
  EXPECT_EQ(Reader().ReadTextLine(line), 4);
  EXPECT_EQ(line, "last");
  EXPECT_TRUE(Reader().AtEndOfData());
}

TEST_F(DocumentTest, OneEndlessLineRunsOutOfStringSpace) {
  texts_ = TextSpace(10000);
  texts_.Hold(1000, "titles.txt");  // held texts share the space
  Open(std::string(9500, 'x') + "\r\n");
  base::Text line;
  const std::optional<base::RunTimeError> error =
      test::RaisedError([&] { Reader().ReadTextLine(line); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->number, base::kOutOfStringSpace);
  // The report names the file the line is read from.
  EXPECT_EQ(error->file, (base::FileFailure{folder_.PathOf("doc.txt"), ""}));
  EXPECT_LE(line.capacity(), 9000u);  // the memory was never taken

  Open(std::string(8999, 'x') + "\r\n");  // exactly what is left fits
  Reader().ReadTextLine(line);
  EXPECT_EQ(line.size(), 8999u);
  EXPECT_LE(line.capacity(), 9000u);
}

}  // namespace
}  // namespace document
