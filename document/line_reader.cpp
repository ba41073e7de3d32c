// Reading a document: the end-of-data test, the text line and the document
// title item, all straight from the file layer's block. A line is found by a
// vectorised search for the codes that end or interrupt a span (CR, code 0,
// code 26, and by the LF rule the LF) and taken as whole spans; by the CR
// rule a LF needs no search of its own, since whether a CR is a character
// depends only on the character before it.
#include "document/line_reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/error.h"
#include "document/utf8.h"

namespace document {

namespace {

// Whether a character ends or interrupts a span of a line.
template <bool kLfRule>
bool Interrupts(char c) {
  return c == kCR || c == 0 || c == kEndOfData || (kLfRule && c == kLF);
}

// The offset of the first CR, code 0 or code 26 (and by the LF rule LF) in
// p[0, n), or n when none. All are below 27: one unsigned comparison finds
// the 16-byte pieces that may hold one, and only those are looked at exactly.
template <bool kLfRule>
inline size_t FindInterruption(const char* p, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(kCR);
  const __m128i lf = _mm_set1_epi8(kLF);
  const __m128i eod = _mm_set1_epi8(kEndOfData);
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, eod), v)) == 0) continue;
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, eod)),
                               _mm_cmpeq_epi8(v, zero));
    if constexpr (kLfRule) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, lf));
    if (unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(hit)))
      return i + static_cast<size_t>(__builtin_ctz(bits));
  }
#endif
  for (; i < n; ++i)
    if (Interrupts<kLfRule>(p[i])) return i;
  return n;
}

// Appends to a text being read from the file of that name, after checking
// the space for texts. The text grows geometrically, but never beyond what
// the space still allows.
inline void Append(base::Text& text, const char* p, size_t n, const TextSpace& texts,
                   std::string_view fileName) {
  size_t need = text.size() + n;
  if (need > text.capacity()) {
    texts.Check(need, fileName);
    // A fresh text reserved to the size wanted gets exactly that capacity, where
    // growing in place could round up past the space that is left.
    base::Text grown;
    grown.reserve(std::max(need, std::min(text.capacity() * 2, texts.Room())));
    grown.append(text);
    text.swap(grown);
  }
  text.append(p, n);
}

// After a CR that ended a line: consumes a LF right after it (codes 0 in
// between are dropped). Returns the bytes consumed.
int64_t TakeLineFeed(base::File& file) {
  int64_t consumed = 0;
  for (;;) {
    std::string_view block = file.Buffered();
    if (block.empty()) return consumed;
    size_t i = 0;
    while (i < block.size() && block[i] == 0) ++i;
    if (i < block.size()) {
      if (block[i] == kLF) ++i;
      file.Consume(i);
      return consumed + int64_t(i);
    }
    file.Consume(i);
    consumed += int64_t(i);
  }
}

// Where a line's characters go: kept in a text, or only counted.
struct KeepLine {
  base::Text& line;
  const TextSpace& texts;
  std::string_view fileName;
  bool Fits(size_t n) const { return n <= line.capacity(); }
  void Set(const char* p, size_t n) { line.assign(p, n); }  // only when it fits
  void Clear() { line.clear(); }
  void Add(const char* p, size_t n) { Append(line, p, n, texts, fileName); }
};

struct CountLine {
  int64_t characters = 0;
  bool Fits(size_t) const { return true; }
  void Set(const char*, size_t n) { characters = int64_t(n); }
  void Clear() { characters = 0; }
  void Add(const char*, size_t n) { characters += int64_t(n); }
};

// The bytes of the line end of the usual line, whose characters are
// p[0, span): its line end lies in the block too, and by the CR rule it is
// CR LF with no LF right before the CR. 0 for any other line.
template <bool kLfRule>
size_t UsualLineEnd(const char* p, size_t n, size_t span) {
  if constexpr (kLfRule) {
    return span < n && p[span] == kLF ? 1 : 0;
  } else {
    const bool usual =
        span + 1 < n && p[span] == kCR && p[span + 1] == kLF && (span == 0 || p[span - 1] != kLF);
    return usual ? 2 : 0;
  }
}

// A line that is not the usual one, span by span and across blocks. By the
// LF rule a LF ends it and a CR is a character, noted in `metCr`; by the CR
// rule a CR ends it, unless it comes right after a lone LF (or a run of
// them), and takes a LF right after it along. Returns the bytes consumed.
template <bool kLfRule, class Sink>
int64_t ReadLineInPieces(base::File& file, Sink& sink, bool& metCr) {
  char last = 0;  // the last character of the line so far (codes 0 are never kept)
  int64_t consumed = 0;
  for (;;) {
    const std::string_view block = file.Buffered();
    if (block.empty()) return consumed;  // the physical end ends the line
    const char* p = block.data();
    const size_t n = block.size();
    size_t i = 0;
    while (i < n) {
      const size_t span = FindInterruption<kLfRule>(p + i, n - i);
      if (span > 0) {
        sink.Add(p + i, span);
        last = p[i + span - 1];
      }
      i += span;
      if (i == n) break;
      const char c = p[i];
      if (c == kEndOfData) {  // the end of the data ends the line; the 26 stays unread
        file.Consume(i);
        return consumed + int64_t(i);
      }
      ++i;
      if (c == 0) continue;  // dropped
      if (kLfRule ? c != kLF : last == kLF) {
        if constexpr (kLfRule) metCr = true;
        sink.Add(&c, 1);
        last = c;
        continue;
      }
      // The CR's LF, when it is in the same block: the usual line end.
      const bool lineFeedHere = !kLfRule && i < n && p[i] == kLF;
      file.Consume(lineFeedHere ? i + 1 : i);
      consumed += int64_t(lineFeedHere ? i + 1 : i);
      return kLfRule || lineFeedHere ? consumed : consumed + TakeLineFeed(file);
    }
    file.Consume(n);
    consumed += int64_t(n);
  }
}

// The line reader itself, for both kinds of line and both rules. The usual
// line (within the block, no code 0 in it) is taken with one search and one
// copy. Returns the bytes consumed.
template <bool kLfRule, class Sink>
int64_t ReadLine(base::File& file, Sink& sink, bool& metCr) {
  const std::string_view block = file.Buffered();
  const size_t span = FindInterruption<kLfRule>(block.data(), block.size());
  const size_t lineEnd = UsualLineEnd<kLfRule>(block.data(), block.size(), span);
  if (lineEnd > 0 && sink.Fits(span)) {
    sink.Set(block.data(), span);
    file.Consume(span + lineEnd);
    return int64_t(span + lineEnd);
  }
  sink.Clear();
  return ReadLineInPieces<kLfRule>(file, sink, metCr);
}

// Character-at-a-time reading for the document title item, which is read once.
// Codes 0 are dropped here, so the rules above it never see them; by the LF
// rule a CR looked at is noted.
class Cursor {
 public:
  Cursor(base::File& file, bool lfRule, bool& metCr)
      : file_(file), lfRule_(lfRule), metCr_(metCr) {}

  // The next character, or -1 at the end of the data.
  int Peek() {
    for (;;) {
      if (pos_ == block_.size()) {
        file_.Consume(pos_);
        block_ = file_.Buffered();
        pos_ = 0;
        if (block_.empty()) return -1;
      }
      char c = block_[pos_];
      if (c == kEndOfData) return -1;
      if (c == kCR && lfRule_) metCr_ = true;
      if (c != 0) return static_cast<unsigned char>(c);
      ++pos_;
    }
  }
  // Takes the character Peek returned.
  void Take() { ++pos_; }
  // Hands what was taken back to the file layer as consumed.
  void Finish() {
    file_.Consume(pos_);
    block_ = {};
    pos_ = 0;
  }

 private:
  base::File& file_;
  bool lfRule_;
  bool& metCr_;
  std::string_view block_;
  size_t pos_ = 0;
};

// The title item being read: the characters taken (counted, the closing
// line end not) and the title they make.
struct TitleReading {
  Cursor in;
  const bool lfRule;
  base::Text& title;
  const TextSpace& texts;
  const std::string_view fileName;
  int64_t count = 0;

  void Take() {
    in.Take();
    ++count;
  }
  void Keep(std::string_view characters) {
    Append(title, characters.data(), characters.size(), texts, fileName);
  }
  // Takes blanks; returns the character after them (-1 at the end).
  int SkipBlanks() {
    int c;
    while ((c = in.Peek()) == ' ') Take();
    return c;
  }
};

// After a title, with `c` the character that ended it: a comma is taken, or
// the line end (a CR together with a LF right after it; by the LF rule the
// LF alone), not counted. Any other character is the first of the next read.
void TakeTitleEnd(TitleReading& r, int c) {
  if (c == ',') {
    r.Take();
  } else if (c == (r.lfRule ? kLF : kCR)) {
    r.in.Take();
    if (!r.lfRule && r.in.Peek() == kLF) r.in.Take();
  }
}

// A quoted title: every character after the quote up to the next one or the
// end of the data; by the LF rule a LF stands for CR LF, both kept and
// counted. Blanks after the closing quote are passed over.
void ReadQuotedTitle(TitleReading& r) {
  r.Take();
  int c;
  while ((c = r.in.Peek()) >= 0 && c != '"') {
    const char ch = static_cast<char>(c);
    if (r.lfRule && c == kLF) {
      r.Keep("\r\n");
      ++r.count;
    } else {
      r.Keep(std::string_view(&ch, 1));
    }
    r.Take();
  }
  if (c != '"') return;
  r.Take();
  TakeTitleEnd(r, r.SkipBlanks());
}

// A plain title: up to a comma, a CR or the end of the data. LFs are dropped,
// and a CR right after a dropped LF is dropped too: the title goes on. By
// the LF rule the title ends at a LF, as it would at the CR LF it stands for.
void ReadPlainTitle(TitleReading& r) {
  int c;
  bool afterLf = false;
  while ((c = r.in.Peek()) >= 0 && c != ',') {
    if (r.lfRule ? c == kLF : c == kCR && !afterLf) break;
    r.Take();
    afterLf = c == kLF;
    if (!r.lfRule && (c == kLF || c == kCR)) continue;
    const char ch = static_cast<char>(c);
    r.Keep(std::string_view(&ch, 1));
  }
  TakeTitleEnd(r, c);
}

// Of a plain title: tabs and blanks at the start and blanks at the end go; a
// quote can lead only after a tab: the title is then the quoted part.
void TrimPlainTitle(base::Text& title) {
  const size_t first = title.find_first_not_of("\t ");
  if (first == base::Text::npos) {
    title.clear();
    return;
  }
  title.erase(title.find_last_not_of(' ') + 1);
  title.erase(0, first);
  if (!title.empty() && title[0] == '"') {
    const size_t close = title.find('"', 1);
    title = title.substr(1, close == base::Text::npos ? base::Text::npos : close - 1);
  }
}

}  // namespace

LineEnds LineReader::LineEndsOfFirstBlock() {
  const std::string_view block = file_.Buffered();
  const size_t cr = block.find(kCR);
  if (cr == std::string_view::npos) return LineEnds::kLf;
  // A CR after the end of the data is never read.
  return block.substr(0, cr).find(kEndOfData) == std::string_view::npos ? LineEnds::kCr
                                                                        : LineEnds::kLf;
}

int64_t LineReader::ReadTextLine(base::Text& line) {
  KeepLine sink{line, *texts_, file_.Name()};
  return ends_ == LineEnds::kLf ? ReadLine<true>(file_, sink, metCr_)
                                : ReadLine<false>(file_, sink, metCr_);
}

int64_t LineReader::SkipTextLine(int64_t* characters) {
  CountLine sink;
  const int64_t consumed = ends_ == LineEnds::kLf ? ReadLine<true>(file_, sink, metCr_)
                                                  : ReadLine<false>(file_, sink, metCr_);
  if (characters != nullptr) *characters = sink.characters;
  return consumed;
}

bool LineReader::SkipByteOrderMark() {
  if (!file_.Buffered().starts_with(kByteOrderMark)) return false;
  file_.Consume(kByteOrderMark.size());
  return true;
}

int64_t LineReader::ReadTitleItem(base::Text& title) {
  title.clear();
  const bool lfRule = ends_ == LineEnds::kLf;
  TitleReading r{Cursor(file_, lfRule, metCr_), lfRule, title, *texts_, file_.Name()};
  const int first = r.SkipBlanks();
  if (first < 0) {
    r.in.Finish();
    base::RaiseDataFault(base::kInputPastEndOfFile, file_);
  }
  if (first == '"') {
    ReadQuotedTitle(r);
  } else {
    ReadPlainTitle(r);
  }
  r.in.Finish();
  if (first != '"') TrimPlainTitle(title);
  return r.count;
}

}  // namespace document
