// Tests of the document reading: small documents as byte strings read into
// lines and title items, lines across the file layer's block boundary, a line
// far longer than a block, and the space for texts.
#include "document/line_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/error.h"
#include "console/files.h"
#include "document/text_space.h"
#include "document/text_space_testing.h"
#include "tests/support/fixture.h"

namespace document {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;  // byte strings with code 0 in them

using Lines = std::vector<std::string>;

class DocumentTest : public test::ProgramTest {
 protected:
  // Writes the bytes to a file and opens it as file 1.
  void Open(const std::string& bytes) {
    const std::string path = folder_.Write("doc.txt", bytes);
    console::OpenForReading(1, path);
  }

  // Every line up to the end of the data. Checks on the way that the bytes
  // each line reports consumed are exactly how far the file moved.
  Lines ReadAll() {
    Lines lines;
    console::Text line;
    while (!AtEndOfData(1)) {
      int64_t before = console::FilePosition(1);
      int64_t consumed = ReadTextLine(1, line);
      EXPECT_GT(consumed, 0);
      EXPECT_EQ(console::FilePosition(1), before + consumed);
      lines.push_back(line);
    }
    return lines;
  }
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
    Open(c.bytes);
    EXPECT_EQ(ReadAll(), c.lines) << ::testing::PrintToString(c.bytes);
    console::CloseAllFiles();

    // Passing over the lines moves through the file exactly as reading them.
    Open(c.bytes);
    std::vector<int64_t> lengths;
    int64_t end = 0;
    while (!AtEndOfData(1)) {
      int64_t characters = -1;
      end += SkipTextLine(1, &characters);
      lengths.push_back(characters);
    }
    std::vector<int64_t> expected;
    for (const std::string& line : c.lines) expected.push_back(int64_t(line.size()));
    EXPECT_EQ(lengths, expected) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(end, int64_t(c.bytes.find('\x1a') == std::string::npos ? c.bytes.size()
                                                                     : c.bytes.find('\x1a')))
        << ::testing::PrintToString(c.bytes);
    console::CloseAllFiles();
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
    Open(c.bytes);
    console::Text title = "old";
    EXPECT_EQ(ReadTitleItem(1, title), c.count) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(title, c.title) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(ReadAll(), c.rest) << ::testing::PrintToString(c.bytes);
    console::CloseAllFiles();
  }
}

TEST_F(DocumentTest, TitleItemWithoutData) {
  for (std::string bytes : {""s, "   "s, "\x1a"s, "  \x1a text"s, " \0 \0"s}) {
    Open(bytes);
    console::Text title;
    int number = 0;
    try {
      ReadTitleItem(1, title);
    } catch (const console::RunTimeError& error) {
      number = error.number;
    }
    EXPECT_EQ(number, console::kInputPastEndOfFile) << ::testing::PrintToString(bytes);
    console::CloseAllFiles();
  }
}

// The codes that matter placed around the end of the first block: a line end,
// a lone LF and its CR, a zero, and a code 26 split across two reads.
TEST_F(DocumentTest, LinesAcrossTheBlockBoundary) {
  const size_t block = console::kFileBlockSize;
  struct Case {
    std::string tail;  // starts at the block's last byte, or one or two before it
    Lines after;       // the lines that follow the filler line
    std::string fillerEnd;
  } cases[] = {
      {"\r\nnext\r\n", {"next"}, ""},
      {"\r\0\nnext"s, {"next"}, ""},
      {"\r\rnext", {"", "next"}, ""},
      {"\n\rmore\r\nnext", {"next"}, "\n\rmore"},
      {"\0\0\rnext"s, {"next"}, ""},
      {"\x1anext\r\n", {}, ""},
      {"x\x1a", {}, "x"},
  };
  for (const Case& c : cases) {
    for (size_t shift : {0, 1, 2}) {
      std::string filler(block - 1 - shift, 'f');
      Open("T\r\n" + filler.substr(3) + c.tail);  // the tail starts at block - 1 - shift
      Lines lines = ReadAll();
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines[0], "T");
      if (lines.size() < 2) {
        ADD_FAILURE() << "no filler line";
        continue;
      }
      EXPECT_EQ(lines[1], filler.substr(3) + c.fillerEnd)
          << ::testing::PrintToString(c.tail) << " shift " << shift;
      EXPECT_EQ(Lines(lines.begin() + 2, lines.end()), c.after)
          << ::testing::PrintToString(c.tail) << " shift " << shift;
      console::CloseAllFiles();
    }
  }
}

TEST_F(DocumentTest, LineFarLongerThanABlock) {
  std::string bytes, expected;
  for (size_t i = 0; bytes.size() < 5 * console::kFileBlockSize; ++i) {
    std::string piece = "word" + std::to_string(i) + (i % 1000 == 0 ? "\0\n"s : " "s);
    bytes += piece;
    for (char c : piece)
      if (c != 0) expected += c;
  }
  Open(bytes + "\r\nlast");
  console::Text line;
  EXPECT_EQ(ReadTextLine(1, line), int64_t(bytes.size()) + 2);
  EXPECT_EQ(line, expected);
  EXPECT_EQ(ReadTextLine(1, line), 4);
  EXPECT_EQ(line, "last");
  EXPECT_TRUE(AtEndOfData(1));
}

TEST_F(DocumentTest, OneEndlessLineRunsOutOfStringSpace) {
  SetTextSpaceLimit(10000);
  HoldText(1000);  // held texts share the space
  Open(std::string(9500, 'x') + "\r\n");
  console::Text line;
  int number = 0;
  try {
    ReadTextLine(1, line);
  } catch (const console::RunTimeError& error) {
    number = error.number;
  }
  EXPECT_EQ(number, console::kOutOfStringSpace);
  EXPECT_LE(line.capacity(), 9000u);  // the memory was never taken
  console::CloseAllFiles();

  Open(std::string(8999, 'x') + "\r\n");  // exactly what is left fits
  ReadTextLine(1, line);
  EXPECT_EQ(line.size(), 8999u);
  EXPECT_LE(line.capacity(), 9000u);
}

}  // namespace
}  // namespace document
