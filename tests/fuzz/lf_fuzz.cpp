// Fuzz target: documents with LF line ends. A document without a CR is read
// by the LF rule, and must read exactly as its CR LF form (a CR before each
// LF) read by the CR rule: the same title item (title, count, and in each
// document the bytes of its own form), the same lines kept and passed over
// (each line its own document's bytes from where it starts to the next LF,
// codes 0 dropped, or to the end of the data), the same plain-line runs, and
// the same end, also where the file layer's block boundary falls k bytes into
// the document. The page scan must find in both forms the title, every page,
// the page titles and the kind of text those readings give, and the
// extraction must write exactly the lines of the marked pages, each followed
// by CR LF. A document whose first CR comes after the first block is read by
// the LF rule until that CR, and then from its first byte by the CR rule: the
// scan and the extraction must give what a reading by the CR rule from the
// start gives, and reading by the LF rule notes the CR exactly once it has
// read it.
//
// Input: four option bytes, then the document.
//   byte 0: bits 0-1 the case: 0 the LF document; 1 the same after LF lines
//           (a padding: a title item, a long line, a page-start line) that
//           make the block the file layer reads first after a positioning
//           end k bytes into it; 2 the late CR in the page scan: the input as
//           it is (CRs kept) after such a padding; 3 the same in the
//           extraction, with the first block after an opening (an input
//           without a CR: the extraction of an LF document across the end of
//           that block). Bit 2 stops the plain-line runs before a form feed;
//           bits 3-7 are the most lines a run takes (0: no bound).
//   byte 1: k.
//   byte 2: the marks: page p is marked when bit p % 8 is set (page 0 never).
//   byte 3: the runs' longest line (low 4 bits: 15 no bound, else 4 times
//           the value) and their most bytes (high 4 bits: 15 no bound, else
//           32 times the value).
// In cases 0 and 1 the LF document is the input with each CR made a LF.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/extraction.h"
#include "app/page_scan.h"
#include "app/startup.h"
#include "app/state.h"
#include "base/error.h"
#include "base/files.h"
#include "console/screen.h"
#include "document/line_reader.h"
#include "document/plain_lines.h"
#include "document/text_space.h"
#include "document/utf8.h"
#include "fuzz_support.h"
#include "viewer/line_index.h"

namespace {

using document::kCR;
using document::kEndOfData;
using document::kFormFeed;
using document::kLF;
using document::LineEnds;
using fuzz::Fail;
using fuzz::Require;

constexpr const char* kDocumentName = "LF.TXT";  // read from memory
constexpr size_t kMostRunLines = 4096;
// A padding is a line with a title item, a line of x on no page, and a
// page-start line that the LF rule finds and the CR rule, when a CR comes
// later, does not.
constexpr std::string_view kTitleItem = "Pad,";
constexpr std::string_view kPaddingPage = "\x0c LF page\n";

// What the page scan and the extraction draw on, kept from input to input
// (nothing here checks it).
console::Screen screen;

struct Document {
  std::string bytes;
  size_t head = 0;     // the padding's bytes
  size_t dataEnd = 0;  // the first code 26, or the end
  size_t firstCr = 0;  // the first CR of the data, or dataEnd
  size_t xEnd = 0;     // a padding's line of x ends here (0: the bytes hold none)
  bool zeroPadded = false;

  std::string_view Data() const { return std::string_view(bytes).substr(0, dataEnd); }
  bool HasCr() const { return firstCr < dataEnd; }
  void Settle() {
    dataEnd = std::min(bytes.find(kEndOfData), bytes.size());
    firstCr = std::min(Data().find(kCR), dataEnd);
  }
};

// A padding of `size` bytes followed by the input. With `zero`, the line of x
// holds a code 0 at its second byte, which stops a plain-line run at once: by
// the CR rule the padding is part of one long line, and the run would
// otherwise look through the whole block for its end. (Not at its first
// byte: a line that begins with a code 0 may be a page-start line, which the
// extraction reads whole.)
// The line of x is kept from input to input: only its length changes.
void Pad(Document& doc, size_t size, std::string_view input, bool zero = false) {
  const size_t x = kTitleItem.size() + 1;
  const size_t xEnd = size - 1 - kPaddingPage.size();
  if (doc.xEnd == 0 || doc.zeroPadded != zero) {
    doc.bytes.assign(kTitleItem);
    doc.bytes += kLF;
    doc.bytes.append(xEnd - x, 'x');
    if (zero) doc.bytes[x + 1] = 0;
    doc.zeroPadded = zero;
  } else {
    doc.bytes.resize(std::min(doc.xEnd, xEnd));
    doc.bytes.append(xEnd - doc.bytes.size(), 'x');
  }
  doc.xEnd = xEnd;
  doc.bytes += kLF;
  doc.bytes += kPaddingPage;
  doc.head = size;
  doc.bytes += input;
}

size_t CountLf(std::string_view bytes) {
  size_t count = 0;
  for (size_t at = bytes.find(kLF); at != std::string_view::npos; at = bytes.find(kLF, at + 1))
    ++count;
  return count;
}

void CrLfForm(const Document& lf, Document& crlf) {
  crlf.bytes.clear();
  crlf.bytes.reserve(lf.bytes.size() + CountLf(lf.bytes));
  size_t from = 0;
  for (size_t at; (at = lf.bytes.find(kLF, from)) != std::string::npos; from = at + 1) {
    crlf.bytes.append(lf.bytes, from, at - from);
    crlf.bytes += "\r\n";
  }
  crlf.bytes.append(lf.bytes, from);
  crlf.head = lf.head + CountLf(std::string_view(lf.bytes).substr(0, lf.head));
  crlf.Settle();
}

struct LineSeen {
  size_t start;     // 0-based offset of its first byte
  size_t consumed;  // the bytes it took
  size_t textAt;    // its characters: Reading::texts[textAt, textAt + length)
  size_t length;
  size_t End() const { return start + consumed; }
};

// One reading of a document: the title item when read, then its lines.
struct Reading {
  bool noTitle = false;  // "Input past end of file" from the title item
  base::Text title;
  int64_t titleCount = 0;
  size_t titleEnd = 0;
  std::vector<LineSeen> lines;
  std::string texts;

  std::string_view Text(const LineSeen& line) const {
    return std::string_view(texts).substr(line.textAt, line.length);
  }
  void Clear() {
    noTitle = false;
    title.clear();
    titleCount = 0;
    titleEnd = 0;
    lines.clear();
    texts.clear();
  }
};

// The document being read, and the space for the texts it is read into.
document::TextSpace texts;
std::optional<document::LineReader> reader;

// Opens the document afresh, read by `rule`.
void Open(const Document& doc, LineEnds rule = LineEnds::kCr) {
  reader.emplace(base::File::OverBytes(kDocumentName, doc.bytes), texts, rule);
}

document::LineReader& Reader() {
  return *reader;
}

size_t Position() {
  return static_cast<size_t>(Reader().File().Position() - 1);
}

// Whether the page scan passes over a byte-order mark before the title item:
// in UTF-8 text that begins with one.
bool PassesOverMark(const Document& doc) {
  if (doc.head != 0 || !doc.bytes.starts_with(document::kByteOrderMark)) return false;
  document::Utf8Check utf8;
  utf8.Feed(doc.Data());
  return utf8.Finish();
}

void ReadTitle(Reading& reading, bool passOverMark = false) {
  if (passOverMark) Reader().SkipByteOrderMark();
  try {
    reading.titleCount = Reader().ReadTitleItem(reading.title);
  } catch (const base::RunTimeError& error) {
    Require(error.number == base::kInputPastEndOfFile, "the title item raised another error");
    reading.noTitle = true;
  }
  reading.titleEnd = Position();
}

// The next line, kept.
const LineSeen& ReadLine(const Document& doc, Reading& reading, base::Text& line) {
  const size_t start = Position();
  const int64_t consumed = Reader().ReadTextLine(line);
  Require(consumed > 0, "a line read before the end of the data took no byte");
  Require(Position() == start + size_t(consumed),
          "the bytes a line reports taken are not how far the file moved");
  Require(Position() <= doc.dataEnd, "a line read past the end of the data");
  reading.lines.push_back({start, size_t(consumed), reading.texts.size(), line.size()});
  reading.texts += line;
  return reading.lines.back();
}

void CheckEnd(const Document& doc) {
  Require(Position() == doc.dataEnd,
          "the reading ended elsewhere than at the first code 26 or the end of the file");
}

// Lines kept from where the file stands to the end of the data.
void ReadLines(const Document& doc, Reading& reading, base::Text& line) {
  while (!Reader().AtEndOfData()) ReadLine(doc, reading, line);
  CheckEnd(doc);
}

// Each line by the LF rule is the data's bytes from its start to the next LF
// (or the end of the data), codes 0 dropped, and it took them with that LF.
void CheckLfLines(const Document& doc, const Reading& reading, size_t from) {
  const std::string_view data = doc.Data();
  for (const LineSeen& line : reading.lines) {
    Require(line.start == from, "a line by the LF rule does not start where the one before ended");
    const size_t lf = data.find(kLF, from);
    const size_t stop = lf == std::string_view::npos ? doc.dataEnd : lf;
    Require(line.End() == (lf == std::string_view::npos ? doc.dataEnd : lf + 1),
            "a line by the LF rule did not end at the next LF or the end of the data");
    const std::string_view text = reading.Text(line);
    size_t at = 0;
    for (size_t i = from; i < stop;) {
      const void* zero = std::memchr(data.data() + i, 0, stop - i);
      const size_t piece =
          (zero != nullptr ? size_t(static_cast<const char*>(zero) - data.data()) : stop) - i;
      Require(
          at + piece <= text.size() && std::memcmp(text.data() + at, data.data() + i, piece) == 0,
          "a line by the LF rule is not its bytes with codes 0 dropped");
      at += piece;
      i += piece + 1;
    }
    Require(at == text.size(), "a line by the LF rule holds more than its bytes");
    from = line.End();
  }
}

// The LF document read by the LF rule and its CR LF form read by the CR rule:
// the same title item and lines, each taking one byte more in the CR LF form
// for each LF it took.
void CompareForms(const Document& lfDoc, const Reading& lf, const Reading& crlf) {
  Require(lf.noTitle == crlf.noTitle, "one form has a title item and the other has none");
  Require(lf.title == crlf.title, "the forms give different titles");
  Require(lf.titleCount == crlf.titleCount, "the forms give different title counts");
  const std::string_view bytes = lfDoc.bytes;
  Require(crlf.titleEnd == lf.titleEnd + CountLf(bytes.substr(0, lf.titleEnd)),
          "the title item took other bytes in the CR LF form than in the LF form");
  Require(lf.lines.size() == crlf.lines.size(), "the forms have different numbers of lines");
  if (lf.lines.empty()) return;
  size_t shift = CountLf(bytes.substr(0, lf.lines[0].start));
  for (size_t i = 0; i < lf.lines.size(); ++i) {
    const LineSeen& a = lf.lines[i];
    const LineSeen& b = crlf.lines[i];
    Require(lf.Text(a) == crlf.Text(b), "the forms give different lines");
    const size_t ended = bytes[a.End() - 1] == kLF ? 1 : 0;
    Require(b.start == a.start + shift && b.consumed == a.consumed + ended,
            "a line took other bytes in the CR LF form than in the LF form");
    shift += ended;
  }
}

// Passes over the lines read, alternately with plain-line runs
// and one line passed over, and checks both against the lines kept: a run
// takes exactly the plain lines that follow, as far as they lie in the block
// read ahead and the limits allow; a line passed over takes what it took kept.
void CheckRuns(const Document& doc, LineEnds rule, const Reading& kept,
               const document::PlainLineLimits& limits) {
  static std::array<uint32_t, kMostRunLines> ends;
  const size_t endBytes = rule == LineEnds::kLf ? 1 : 2;
  auto plain = [&](const LineSeen& line) {
    if (line.consumed != line.length + endBytes) return false;  // a code 0, or no line end
    const std::string_view text = kept.Text(line);
    const std::string_view end =
        std::string_view(doc.bytes).substr(line.End() - endBytes, endBytes);
    if (text.find(kCR) != std::string_view::npos) return false;
    if (rule == LineEnds::kLf) return end[0] == kLF;
    return end == "\r\n" && (text.empty() || text.back() != kLF);
  };
  if (kept.lines.empty()) return;
  Reader().File().Seek(int64_t(kept.lines[0].start) + 1);
  size_t index = 0;
  bool run = true;
  while (!Reader().AtEndOfData()) {
    Require(index < kept.lines.size(), "passing over found more lines than keeping them");
    const size_t start = Position();
    Require(start == kept.lines[index].start, "passing over lost the line starts");
    if (run) {
      const size_t block = Reader().File().Buffered().size();
      size_t expected = 0;
      for (size_t i = index; i < kept.lines.size() && expected < limits.lines; ++i) {
        const LineSeen& line = kept.lines[i];
        if (!plain(line) || line.End() - start > block || line.length > limits.characters ||
            line.End() - start > limits.bytes ||
            (limits.beforeFormFeed && line.length > 0 && kept.Text(line)[0] == kFormFeed))
          break;
        ++expected;
      }
      const size_t taken = document::TakePlainLines(Reader(), limits, ends.data());
      Require(taken == expected, "a plain-line run took another number of lines than it should");
      for (size_t i = 0; i < taken; ++i)
        Require(ends[i] == kept.lines[index + i].End() - start,
                "a plain-line run put a line end elsewhere than the line reader");
      Require(Position() == (taken == 0 ? start : kept.lines[index + taken - 1].End()),
              "a plain-line run moved the file elsewhere than past its last line");
      index += taken;
    } else {
      int64_t characters = -1;
      const int64_t consumed = Reader().SkipTextLine(&characters);
      const LineSeen& line = kept.lines[index];
      Require(consumed == int64_t(line.consumed), "a line passed over took other bytes than kept");
      Require(characters == int64_t(line.length), "a line passed over has another length");
      ++index;
    }
    run = !run;
  }
  Require(index == kept.lines.size(), "passing over found fewer lines than keeping them");
}

bool Marked(uint8_t marks, int page) {
  return page >= 1 && ((marks >> (page % 8)) & 1) != 0;
}

// What the scan and the extraction should find: the title item of a
// reading, and its lines from `first` on as the lines after it.
struct Expected {
  bool noTitle = false;
  base::Text title;
  std::vector<std::string_view> pages;  // the page titles kept, every page's
  document::Encoding encoding = document::Encoding::kCodePage437;
  std::string extract;
};

// With `afterPaddingPage`, those lines come after the padding's page-start
// line.
void Expect(const Document& doc, const Reading& reading, size_t first, uint8_t marks, Expected& out,
            bool afterPaddingPage = false) {
  out.pages.clear();
  out.extract.clear();
  // A padding is ASCII: the kind of text is the input's.
  document::Utf8Check utf8;
  utf8.Feed(doc.Data().substr(std::min(doc.head, doc.dataEnd)));
  out.encoding = utf8.Finish() ? document::Encoding::kUtf8 : document::Encoding::kCodePage437;
  out.noTitle = reading.noTitle;
  out.title = reading.title;
  if (out.noTitle) return;
  int page = 0;
  if (afterPaddingPage) {
    out.pages.push_back(kPaddingPage.substr(2, kPaddingPage.size() - 3));
    page = 1;
  }
  for (size_t i = first; i < reading.lines.size(); ++i) {
    const std::string_view text = reading.Text(reading.lines[i]);
    if (!text.empty() && text[0] == kFormFeed) {
      out.pages.push_back(text.size() > 2 ? text.substr(2) : std::string_view());
      ++page;
    } else if (Marked(marks, page)) {
      out.extract += text;
      out.extract += "\r\n";
    }
  }
}

// A program state as start-up makes it, for every scan and extraction, with
// the machine's memory (the titles' bound) asked of the system once. Made
// afresh for each, so that no input ends holding what another took: libFuzzer
// runs an input that ends with more taken than given back again, with a leak
// check of the whole heap.
app::ProgramState FreshState() {
  static const size_t kMemory = document::MemorySize();
  app::ProgramState state;
  state.texts = document::TextSpace(document::kTextSpace, kMemory);
  return state;
}

// The page scan as the program runs it, on the document opened afresh, or
// positioned at its first byte so that the first block read is the short one.
void CheckScan(const Document& doc, const Expected& expected, bool positioned) {
  app::ProgramState state = FreshState();
  base::File document = base::File::OverBytes(kDocumentName, doc.bytes);
  if (positioned) document.Seek(1);
  bool ended = false;
  try {
    app::ScanPages(screen, state, std::move(document));
  } catch (const base::NormalEnd&) {
    ended = true;
  } catch (const base::RunTimeError& error) {
    Require(error.number == base::kInputPastEndOfFile && expected.noTitle,
            "the page scan raised an error where the reading has a title item");
    return;
  }
  Require(!expected.noTitle, "the page scan read a title item where there is none");
  Require(ended == expected.pages.empty(),
          "the page scan ended the program with pages to find, or went on without any");
  Require(state.documentTitle == expected.title, "the page scan found another document title");
  Require(state.encoding == expected.encoding, "the page scan found another kind of text");
  Require(
      size_t(state.pageCount) == expected.pages.size() && state.titles.Count() == state.pageCount,
      "the page scan found another number of pages");
  size_t held = state.documentTitle.size();
  for (size_t page = 1; page <= expected.pages.size(); ++page) {
    Require(state.titles[page] == expected.pages[page - 1], "the page scan found another title");
    held += state.titles[page].size();
  }
  Require(state.marks == document::MarkTable(expected.pages.size() + 1, 0),
          "the page scan left other than a mark of 0 for each page and entry 0");
  Require(state.texts.Held() == held,
          "the space for texts holds other than the titles the scan kept");
}

// The scratch folder the extraction writes tmp.kvr in, the folder the run
// started in, and tmp.kvr itself, kept open for reading back.
std::string scratch;
int scratchFd = -1;
int startFd = -1;
int extractFd = -1;

const std::string& ReadExtract() {
  static std::string bytes;
  static char buffer[1 << 16];
  bytes.clear();
  for (ssize_t n; (n = ::pread(extractFd, buffer, sizeof buffer, off_t(bytes.size()))) > 0;)
    bytes.append(buffer, size_t(n));
  return bytes;
}

// The extraction, which the program runs only after a scan that found pages.
void CheckExtraction(const Document& doc, uint8_t marks, const Expected& expected) {
  if (expected.noTitle || expected.pages.empty()) return;
  app::ProgramState state = FreshState();
  // What the scan holds and found; a case with the late CR in the extraction
  // has had no scan.
  state.document = base::HeldFile::Of(base::File::OverBytes(kDocumentName, doc.bytes));
  state.encoding = expected.encoding;
  // A mark for each page, as the page scan leaves them.
  state.marks.assign(expected.pages.size() + 1, 0);
  for (size_t page = 1; page <= expected.pages.size(); ++page)
    state.marks[page] = Marked(marks, int(page)) ? -1 : 0;
  // The extraction alone runs in the scratch folder: libFuzzer names its
  // files from the folder it was started in.
  Require(::fchdir(scratchFd) == 0, "cannot enter the scratch folder");
  base::WriteLock lock;
  viewer::LineIndex lines;
  try {
    app::ExtractPages(screen, state, lock, &lines);
  } catch (const base::RunTimeError& error) {
    static char what[64];
    std::snprintf(what, sizeof what, "the extraction raised run-time error %d", error.number);
    Fail(what);
  }
  Require(::fchdir(startFd) == 0, "cannot go back to the starting folder");
  Require(ReadExtract() == expected.extract,
          "the extract is not the marked pages' lines, each followed by CR LF");
  // The lines the extraction says it wrote are those a reading of it finds.
  document::LineReader reader(base::File::OverBytes("tmp.kvr", expected.extract), state.texts);
  int32_t line = 0;
  for (int64_t next = 1; !reader.AtEndOfData(); next += reader.SkipTextLine())
    Require(++line <= lines.Count() && lines.At(line) == next,
            "a line of the extract starts elsewhere than the extraction said");
  Require(line == lines.Count(), "the extraction said the extract has more lines than it has");
}

// The readings of one form: the title item from the opening, then the lines
// after it; with the padding, every line from the first byte instead, with
// the block boundary k bytes into the input. Then the same lines again,
// passed over and taken in runs.
void ReadForm(const Document& doc, LineEnds rule, bool padded, Reading& reading,
              const document::PlainLineLimits& limits) {
  static base::Text line;
  reading.Clear();
  Open(doc, rule);
  ReadTitle(reading, PassesOverMark(doc));
  if (padded) {
    Require(reading.title == kTitleItem.substr(0, 3) && reading.titleEnd == kTitleItem.size(),
            "the padding's title item was not read as the title before its comma");
    Reader().File().Seek(1);
    Require(
        Reader().File().Buffered().size() == std::min(doc.bytes.size(), base::kFileReadAfterSeek),
        "the padding does not put the block boundary where it is meant to be");
  }
  if (!reading.noTitle) ReadLines(doc, reading, line);
  CheckRuns(doc, rule, reading, limits);
  Require(!Reader().MetCarriageReturn(), "a CR was met in a document without one");
  reader.reset();
}

// Cases 0 and 1: a document with LF line ends and its CR LF form.
void CheckLfDocument(std::string_view input, bool padded, size_t k, uint8_t marks,
                     const document::PlainLineLimits& limits) {
  static Document lf, crlf;
  static Reading lfRead, crRead;
  static Expected expected;
  if (padded) {
    Pad(lf, base::kFileReadAfterSeek - k, input);
  } else {
    lf.bytes.assign(input);
    lf.head = 0;
    lf.xEnd = 0;
  }
  std::replace(lf.bytes.begin() + ptrdiff_t(lf.head), lf.bytes.end(), kCR, kLF);
  lf.Settle();
  CrLfForm(lf, crlf);

  ReadForm(lf, LineEnds::kLf, padded, lfRead, limits);
  CheckLfLines(lf, lfRead, padded ? 0 : lfRead.titleEnd);
  ReadForm(crlf, LineEnds::kCr, padded, crRead, limits);
  CompareForms(lf, lfRead, crRead);

  // After a padding the title item takes the first line but for its LF, and
  // the lines after it are an empty one, then the lines from the second on.
  if (padded) {
    Expect(lf, lfRead, 1, marks, expected);
    CheckScan(lf, expected, /*positioned=*/true);
  } else {
    Expect(lf, lfRead, 0, marks, expected);
    CheckScan(lf, expected, /*positioned=*/false);
    CheckScan(crlf, expected, /*positioned=*/false);
    CheckExtraction(lf, marks, expected);
  }
}

// Cases 2 and 3: the input after a padding as long as the first block but for
// k bytes. Read by the CR rule, the padding is the title item and the start
// of a line that begins with a LF, on no page: the scan and the extraction
// must give what reading "Pad,", LF and the input by the CR rule gives.
void CheckLateCr(std::string_view input, bool inExtraction, size_t k, uint8_t marks) {
  static Document shortDoc, doc;
  static Reading byLf, byCr;
  static Expected expected;
  static base::Text line;
  shortDoc.bytes.assign(kTitleItem);
  shortDoc.bytes += kLF;
  shortDoc.head = shortDoc.bytes.size();
  shortDoc.bytes += input;
  shortDoc.Settle();

  // By the LF rule a CR is a character, and is noted once a line holding
  // one has been read (the title item here holds none).
  byLf.Clear();
  Open(shortDoc, LineEnds::kLf);
  ReadTitle(byLf);
  Require(!Reader().MetCarriageReturn(), "the title item noted a CR it did not look at");
  while (!Reader().AtEndOfData()) {
    const LineSeen& read = ReadLine(shortDoc, byLf, line);
    Require(Reader().MetCarriageReturn() == (shortDoc.firstCr < read.End()),
            "reading by the LF rule noted a CR before reading one, or missed one read");
  }
  CheckEnd(shortDoc);
  CheckLfLines(shortDoc, byLf, byLf.titleEnd);
  reader.reset();
  if (!shortDoc.HasCr()) {
    // An LF document (case 1 has it in the scan): the extraction with the
    // block boundary k bytes into the input, the padding's lines before it.
    if (!inExtraction) return;
    Expect(shortDoc, byLf, 1, marks, expected, /*afterPaddingPage=*/true);
    Pad(doc, base::kFileBlockSize - k, input, /*zero=*/true);
    doc.Settle();
    CheckExtraction(doc, marks, expected);
    return;
  }

  byCr.Clear();
  Open(shortDoc);
  ReadTitle(byCr);
  ReadLines(shortDoc, byCr, line);
  reader.reset();
  Expect(shortDoc, byCr, 0, marks, expected);

  Pad(doc, (inExtraction ? base::kFileBlockSize : base::kFileReadAfterSeek) - k, input,
      /*zero=*/true);
  doc.Settle();
  if (inExtraction) {
    CheckExtraction(doc, marks, expected);
  } else {
    CheckScan(doc, expected, /*positioned=*/true);
  }
}

void RemoveScratch() {
  ::unlink((scratch + "/" + std::string(app::kExtractFileName)).c_str());
  ::rmdir(scratch.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Without a TMPDIR, memory where the system has it: on a disk, every
  // extraction's emptying and closing of its file writes to the device.
  const char* base = std::getenv("TMPDIR");
  if (base == nullptr || *base == 0) base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  scratch = std::string(base) + "/lf_fuzz.XXXXXX";
  if (::mkdtemp(scratch.data()) == nullptr) Fail("no scratch folder for the extract file");
  scratchFd = ::open(scratch.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  startFd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  extractFd = ::openat(scratchFd, std::string(app::kExtractFileName).c_str(),
                       O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  if (scratchFd < 0 || startFd < 0 || extractFd < 0) Fail("cannot make the scratch folder");
  std::atexit(RemoveScratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  const uint8_t options = in.Byte();
  const size_t k = in.Byte();
  const uint8_t marks = in.Byte();
  const uint8_t bounds = in.Byte();
  const size_t runLines = options >> 3;
  const document::PlainLineLimits limits{
      .lines = runLines == 0 ? kMostRunLines : runLines,
      .characters = (bounds & 15) == 15 ? SIZE_MAX : size_t(bounds & 15) * 4,
      .bytes = (bounds >> 4) == 15 ? SIZE_MAX : size_t(bounds >> 4) * 32,
      .beforeFormFeed = (options & 4) != 0,
  };
  const std::string_view input = in.Rest();
  switch (options & 3) {
    case 0:
    case 1:
      CheckLfDocument(input, (options & 1) != 0, k, marks, limits);
      break;
    default:
      CheckLateCr(input, (options & 1) != 0, k, marks);
      break;
  }
  return 0;
}
