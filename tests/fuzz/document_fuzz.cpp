// Fuzz target: the document reader on any bytes. The page scan's reading (the
// title item, then lines) and the extraction's (lines from the first byte, kept
// and skipped) must never read past the end of the data, never keep the CR that
// ended a line or a code 0, and must account for every byte they consume.
//
// Input: one options byte, then the document. Options bit 0 puts a long first
// line before the document so that the file layer's block boundary falls k
// bytes into it (the end of the first read after a positioning, which every
// reading from the first byte starts with); bit 1 makes the space for texts
// small (k * 8 + 1 bytes), so that "Out of string space" is reached; k is
// options >> 2.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "document/line_reader.h"
#include "document/text_space.h"
#include "fuzz_support.h"

namespace {

using document::kCR;
using document::kEndOfData;
using document::kLF;
using fuzz::Fail;
using fuzz::Require;

// The document being read.
std::optional<document::LineReader> reader;

// What the file layer reads first after a positioning: the padded document's
// first block.
constexpr size_t kPaddedBlock = base::kFileReadAfterSeek;

// The document as written, and where its data ends (first code 26 or the end).
struct Document {
  std::string bytes;
  size_t dataEnd = 0;
};

// The 0-based index of the next byte the file layer hands out.
size_t Position() {
  return static_cast<size_t>(reader->File().Position() - 1);
}

std::string WithoutZeros(std::string_view bytes) {
  std::string kept;
  for (char c : bytes)
    if (c != 0) kept += c;
  return kept;
}

// One line read from `start`: the bytes it consumed must be exactly the line
// (codes 0 dropped) followed by its line end, and the line must have been cut
// where the line rules cut it.
void CheckLine(const Document& doc, size_t start, int64_t consumed, std::string_view line) {
  Require(consumed > 0, "a line read before the end of the data consumed nothing");
  const size_t end = start + static_cast<size_t>(consumed);
  Require(end <= doc.dataEnd, "a line read past the end of the data");
  Require(Position() == end, "the bytes a line reports consumed are not how far the file moved");
  Require(line.find('\0') == std::string_view::npos, "a line holds a code 0");
  Require(line.find(kEndOfData) == std::string_view::npos, "a line holds the end-of-data mark");
  for (size_t cr = line.find(kCR); cr != std::string_view::npos; cr = line.find(kCR, cr + 1))
    Require(cr > 0 && line[cr - 1] == kLF, "a line holds a CR that ends lines");
  // The consumed bytes, codes 0 left out, run by run: first the line, then its line end.
  std::string_view rest = std::string_view(doc.bytes).substr(start, end - start);
  size_t matched = 0;
  std::string ending;
  while (!rest.empty()) {
    const size_t run = std::min(rest.find('\0'), rest.size());
    const size_t inLine = std::min(run, line.size() - matched);
    Require(rest.compare(0, inLine, line.substr(matched, inLine)) == 0,
            "a line is not the bytes it consumed");
    matched += inLine;
    ending.append(rest.substr(inLine, run - inLine));
    Require(ending.size() <= 2, "a line consumed more than its line end");
    rest.remove_prefix(std::min(run + 1, rest.size()));
  }
  Require(matched == line.size(), "a line is longer than the bytes it consumed");
  if (ending.empty()) {
    Require(end == doc.dataEnd, "a line ended without a line end before the end of the data");
    return;
  }
  Require(ending == "\r" || ending == "\r\n", "a line consumed more than its line end");
  Require(line.empty() || line.back() != kLF, "a CR after a lone LF was taken as a line end");
  if (ending == "\r") {
    size_t next = end;
    while (next < doc.dataEnd && doc.bytes[next] == 0) ++next;
    Require(next == doc.dataEnd || doc.bytes[next] != kLF, "the LF after a line's CR was left");
  }
}

struct LineSeen {
  int64_t consumed;
  size_t characters;
};

// Lines from where the file stands to the end of the data, each checked.
std::vector<LineSeen> ReadLines(const Document& doc, base::Text& line) {
  std::vector<LineSeen> lines;
  while (!reader->AtEndOfData()) {
    const size_t start = Position();
    const int64_t consumed = reader->ReadTextLine(line);
    CheckLine(doc, start, consumed, line);
    lines.push_back({consumed, line.size()});
  }
  Require(Position() == doc.dataEnd,
          "the end-of-data test was true elsewhere than at the first code 26 or the file's end");
  return lines;
}

// The same lines passed over without keeping them: the same bytes and lengths.
void SkipLines(const std::vector<LineSeen>& read) {
  size_t index = 0;
  while (!reader->AtEndOfData()) {
    int64_t characters = -1;
    const int64_t consumed = reader->SkipTextLine(&characters);
    Require(index < read.size(), "passing over lines found more lines than reading them");
    Require(consumed == read[index].consumed, "a line passed over took other bytes than read");
    Require(characters == int64_t(read[index].characters),
            "a line passed over has another length than read");
    ++index;
  }
  Require(index == read.size(), "passing over lines found fewer lines than reading them");
}

// The document title item: raised "Input past end of file" only when there is
// nothing but blanks (and codes 0) before the end of the data; otherwise a
// title without code 0, made of bytes it consumed, within the data.
void CheckTitleItem(const Document& doc, bool& expectEndOfFile) {
  const std::string_view data = std::string_view(doc.bytes).substr(0, doc.dataEnd);
  const size_t first = data.find_first_not_of(std::string_view(" \0", 2));
  expectEndOfFile = first == std::string_view::npos;
  base::Text title;
  const int64_t count = reader->ReadTitleItem(title);
  Require(!expectEndOfFile, "a title item was read where the data holds only blanks");
  const size_t end = Position();
  Require(end <= doc.dataEnd, "the title item read past the end of the data");
  const std::string seen = WithoutZeros(data.substr(0, end));
  Require(count >= 0 && count <= int64_t(seen.size()) && count + 2 >= int64_t(seen.size()),
          "the title item's count is not the characters it consumed");
  size_t at = 0;
  for (char c : title) {
    Require(c != 0, "the title holds a code 0");
    at = seen.find(c, at);
    Require(at != std::string::npos, "the title holds characters it did not consume");
    ++at;
  }
  if (data[first] == '"') {
    Require(title.find('"') == base::Text::npos, "a quoted title holds a double quote");
  } else {
    Require(title.find_first_of("\r\n,") == base::Text::npos,
            "a plain title holds a CR, a LF or a comma");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::MemoryFile file("document.txt");
  fuzz::Bytes in(data, size);
  const uint8_t options = in.Byte();
  const bool padded = (options & 1) != 0;
  const bool smallSpace = (options & 2) != 0;
  const size_t k = options >> 2;

  // Kept from input to input: the padding is built without a new allocation.
  static Document doc;
  doc.bytes.clear();
  if (padded) {
    doc.bytes.assign(kPaddedBlock - k - 2, 'x');
    doc.bytes += "\r\n";
  }
  doc.bytes += in.Rest();
  doc.dataEnd = std::min(doc.bytes.find(kEndOfData), doc.bytes.size());
  file.Write(doc.bytes);

  const document::TextSpace texts =
      smallSpace ? document::TextSpace(k * 8 + 1) : document::TextSpace();
  bool expectEndOfFile = false;
  bool inTitle = false;
  try {
    reader.emplace(file.Open(), texts);
    base::Text line;
    if (!padded) {
      // The page scan: the title item, then the lines after it.
      inTitle = true;
      CheckTitleItem(doc, expectEndOfFile);
      inTitle = false;
      ReadLines(doc, line);
    }
    // The extraction and the viewer: every line from the first byte.
    reader->File().Seek(1);
    if (padded)
      Require(reader->File().Buffered().size() == std::min(doc.bytes.size(), kPaddedBlock),
              "the padding does not put the block boundary where it is meant to be");
    const std::vector<LineSeen> lines = ReadLines(doc, line);
    reader->File().Seek(1);
    SkipLines(lines);
  } catch (const base::RunTimeError& error) {
    // Where the program would end: the only errors any bytes may cause.
    if (error.number == base::kInputPastEndOfFile) {
      Require(inTitle && expectEndOfFile, "\"Input past end of file\" with data to read");
    } else if (error.number != base::kOutOfStringSpace || !smallSpace) {
      Fail("an unexpected run-time error");
    }
  }
  reader.reset();
  return 0;
}
