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
#include "base/files.h"
#include "document/text_space.h"
#include "document/utf8.h"

namespace document {

namespace {

// Each file's line rule, and whether reading it by the LF rule met a CR.
struct FileRule {
  LineEnds ends = LineEnds::kCr;
  bool metCr = false;
};
FileRule rules[base::kMaxFiles + 1];

FileRule* RuleOf(int file) {
  return file >= 1 && file <= base::kMaxFiles ? &rules[file] : nullptr;
}

void NoteCarriageReturn(int file) {
  if (FileRule* rule = RuleOf(file)) rule->metCr = true;
}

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

// Appends to a text being read, after checking the space for texts. The text
// grows geometrically, but never beyond what the space still allows.
inline void Append(base::Text& text, const char* p, size_t n) {
  size_t need = text.size() + n;
  if (need > text.capacity()) {
    CheckTextSize(need);
    // A fresh text reserved to the size wanted gets exactly that capacity, where
    // growing in place could round up past the space that is left.
    base::Text grown;
    grown.reserve(std::max(need, std::min(text.capacity() * 2, TextSpaceRoom())));
    grown.append(text);
    text.swap(grown);
  }
  text.append(p, n);
}

// After a CR that ended a line: consumes a LF right after it (codes 0 in
// between are dropped). Returns the bytes consumed.
int64_t TakeLineFeed(int file) {
  int64_t consumed = 0;
  for (;;) {
    std::string_view block = base::Buffered(file);
    if (block.empty()) return consumed;
    size_t i = 0;
    while (i < block.size() && block[i] == 0) ++i;
    if (i < block.size()) {
      if (block[i] == kLF) ++i;
      base::Consume(file, i);
      return consumed + int64_t(i);
    }
    base::Consume(file, i);
    consumed += int64_t(i);
  }
}

// Character-at-a-time reading for the document title item, which is read once.
// Codes 0 are dropped here, so the rules above it never see them; by the LF
// rule a CR looked at is noted.
class Cursor {
 public:
  Cursor(int file, bool lfRule) : file_(file), lfRule_(lfRule) {}

  // The next character, or -1 at the end of the data.
  int Peek() {
    for (;;) {
      if (pos_ == block_.size()) {
        base::Consume(file_, pos_);
        block_ = base::Buffered(file_);
        pos_ = 0;
        if (block_.empty()) return -1;
      }
      char c = block_[pos_];
      if (c == kEndOfData) return -1;
      if (c == kCR && lfRule_) NoteCarriageReturn(file_);
      if (c != 0) return static_cast<unsigned char>(c);
      ++pos_;
    }
  }
  // Takes the character Peek returned.
  void Take() { ++pos_; }
  // Hands what was taken back to the file layer as consumed.
  void Finish() {
    base::Consume(file_, pos_);
    block_ = {};
    pos_ = 0;
  }

 private:
  int file_;
  bool lfRule_;
  std::string_view block_;
  size_t pos_ = 0;
};

// After a title: a CR is taken together with a LF right after it; by the LF
// rule the line end is the LF alone.
void TakeLineEnd(Cursor& in, bool lfRule) {
  in.Take();
  if (!lfRule && in.Peek() == kLF) in.Take();
}

}  // namespace

void SetLineEnds(int file, LineEnds ends) {
  if (FileRule* rule = RuleOf(file)) *rule = {.ends = ends, .metCr = false};
}

LineEnds LineEndsOf(int file) {
  const FileRule* rule = RuleOf(file);
  return rule != nullptr ? rule->ends : LineEnds::kCr;
}

bool MetCarriageReturn(int file) {
  const FileRule* rule = RuleOf(file);
  return rule != nullptr && rule->metCr;
}

LineEnds LineEndsOfFirstBlock(int file) {
  const std::string_view block = base::Buffered(file);
  const size_t cr = block.find(kCR);
  if (cr == std::string_view::npos) return LineEnds::kLf;
  // A CR after the end of the data is never read.
  return block.substr(0, cr).find(kEndOfData) == std::string_view::npos ? LineEnds::kCr
                                                                        : LineEnds::kLf;
}

bool AtEndOfData(int file) {
  std::string_view block = base::Buffered(file);
  return block.empty() || block[0] == kEndOfData;
}

namespace {

// Where a line's characters go: kept in a text, or only counted.
struct KeepLine {
  base::Text& line;
  bool Fits(size_t n) const { return n <= line.capacity(); }
  void Set(const char* p, size_t n) { line.assign(p, n); }  // only when it fits
  void Clear() { line.clear(); }
  void Add(const char* p, size_t n) { Append(line, p, n); }
};

struct CountLine {
  int64_t characters = 0;
  bool Fits(size_t) const { return true; }
  void Set(const char*, size_t n) { characters = int64_t(n); }
  void Clear() { characters = 0; }
  void Add(const char*, size_t n) { characters += int64_t(n); }
};

// The line reader itself, for both kinds of line, by the CR rule. Returns the
// bytes consumed.
template <class Sink>
int64_t ReadLine(int file, Sink& sink) {
  // The usual line: within the block, no code 0 in it, no LF before its CR,
  // its LF in the block too. Taken with one search and one copy.
  {
    std::string_view block = base::Buffered(file);
    const char* p = block.data();
    const size_t n = block.size();
    size_t span = FindInterruption<false>(p, n);
    if (span + 1 < n && p[span] == kCR && p[span + 1] == kLF && (span == 0 || p[span - 1] != kLF) &&
        sink.Fits(span)) {
      sink.Set(p, span);
      base::Consume(file, span + 2);
      return int64_t(span) + 2;
    }
  }
  sink.Clear();
  char last = 0;  // the last character of the line so far (codes 0 are never kept)
  int64_t consumed = 0;
  for (;;) {
    std::string_view block = base::Buffered(file);
    if (block.empty()) return consumed;  // the physical end ends the line
    const char* p = block.data();
    const size_t n = block.size();
    size_t i = 0;
    while (i < n) {
      size_t span = FindInterruption<false>(p + i, n - i);
      if (span > 0) {
        sink.Add(p + i, span);
        last = p[i + span - 1];
      }
      i += span;
      if (i == n) break;
      char c = p[i];
      if (c == kEndOfData) {  // the end of the data ends the line; the 26 stays unread
        base::Consume(file, i);
        return consumed + int64_t(i);
      }
      ++i;
      if (c == 0) continue;  // dropped
      // A CR right after a lone LF (or a run of them) is a character of the
      // line. Zeros are dropped before this rule sees them.
      if (last == kLF) {
        sink.Add(&c, 1);
        last = c;
        continue;
      }
      // The usual line end: its LF is in the same block.
      if (i < n && p[i] == kLF) {
        base::Consume(file, i + 1);
        return consumed + int64_t(i) + 1;
      }
      base::Consume(file, i);
      return consumed + int64_t(i) + TakeLineFeed(file);
    }
    base::Consume(file, n);
    consumed += int64_t(n);
  }
}

// The same by the LF rule: a LF ends the line; a CR is a character, noted.
template <class Sink>
int64_t ReadLfLine(int file, Sink& sink) {
  // The usual line: within the block, no code 0 and no CR in it.
  {
    std::string_view block = base::Buffered(file);
    const char* p = block.data();
    const size_t n = block.size();
    size_t span = FindInterruption<true>(p, n);
    if (span < n && p[span] == kLF && sink.Fits(span)) {
      sink.Set(p, span);
      base::Consume(file, span + 1);
      return int64_t(span) + 1;
    }
  }
  sink.Clear();
  int64_t consumed = 0;
  for (;;) {
    std::string_view block = base::Buffered(file);
    if (block.empty()) return consumed;  // the physical end ends the line
    const char* p = block.data();
    const size_t n = block.size();
    size_t i = 0;
    while (i < n) {
      size_t span = FindInterruption<true>(p + i, n - i);
      if (span > 0) sink.Add(p + i, span);
      i += span;
      if (i == n) break;
      char c = p[i];
      if (c == kEndOfData) {  // the end of the data ends the line; the 26 stays unread
        base::Consume(file, i);
        return consumed + int64_t(i);
      }
      ++i;
      if (c == kLF) {
        base::Consume(file, i);
        return consumed + int64_t(i);
      }
      if (c == kCR) {
        NoteCarriageReturn(file);
        sink.Add(&c, 1);
      }
      // A code 0 is dropped.
    }
    base::Consume(file, n);
    consumed += int64_t(n);
  }
}

}  // namespace

int64_t ReadTextLine(int file, base::Text& line) {
  KeepLine sink{line};
  return LineEndsOf(file) == LineEnds::kLf ? ReadLfLine(file, sink) : ReadLine(file, sink);
}

int64_t SkipTextLine(int file, int64_t* characters) {
  CountLine sink;
  int64_t consumed =
      LineEndsOf(file) == LineEnds::kLf ? ReadLfLine(file, sink) : ReadLine(file, sink);
  if (characters != nullptr) *characters = sink.characters;
  return consumed;
}

bool SkipByteOrderMark(int file) {
  if (!base::Buffered(file).starts_with(kByteOrderMark)) return false;
  base::Consume(file, kByteOrderMark.size());
  return true;
}

int64_t ReadTitleItem(int file, base::Text& title) {
  title.clear();
  const bool lfRule = LineEndsOf(file) == LineEnds::kLf;
  Cursor in(file, lfRule);
  int64_t count = 0;  // characters taken, the closing line end not counted
  auto take = [&] {
    in.Take();
    ++count;
  };
  int c;
  while ((c = in.Peek()) == ' ') take();
  if (c < 0) {
    in.Finish();
    base::RaiseError(base::kInputPastEndOfFile);
  }
  if (c == '"') {
    take();
    while ((c = in.Peek()) >= 0 && c != '"') {
      if (lfRule && c == kLF) {  // stands for CR LF, both kept and counted
        Append(title, "\r\n", 2);
        take();
        ++count;
        continue;
      }
      char ch = static_cast<char>(c);
      Append(title, &ch, 1);
      take();
    }
    if (c == '"') {
      take();
      while ((c = in.Peek()) == ' ') take();
      if (c == ',')
        take();
      else if (c == (lfRule ? kLF : kCR))
        TakeLineEnd(in, lfRule);
    }
    in.Finish();
    return count;
  }
  // Plain title: up to a comma, a CR or the end of the data. LFs are dropped,
  // and a CR right after a dropped LF is dropped too: the title goes on. By
  // the LF rule the title ends at a LF, as it would at the CR LF it stands for.
  if (lfRule) {
    while ((c = in.Peek()) >= 0 && c != ',' && c != kLF) {
      take();
      char ch = static_cast<char>(c);
      Append(title, &ch, 1);
    }
  } else {
    bool afterLf = false;
    while ((c = in.Peek()) >= 0 && c != ',' && !(c == kCR && !afterLf)) {
      take();
      afterLf = c == kLF;
      if (c == kLF || c == kCR) continue;
      char ch = static_cast<char>(c);
      Append(title, &ch, 1);
    }
  }
  if (c == ',')
    take();
  else if (c == (lfRule ? kLF : kCR))
    TakeLineEnd(in, lfRule);
  in.Finish();
  size_t first = title.find_first_not_of("\t ");
  if (first == base::Text::npos) {
    title.clear();
    return count;
  }
  size_t last = title.find_last_not_of(' ');
  title.erase(last + 1);
  title.erase(0, first);
  // A quote can lead only after a tab: the title is then the quoted part.
  if (!title.empty() && title[0] == '"') {
    size_t close = title.find('"', 1);
    title = title.substr(1, close == base::Text::npos ? base::Text::npos : close - 1);
  }
  return count;
}

}  // namespace document
