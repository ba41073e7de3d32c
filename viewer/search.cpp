// The search through the viewed file. The lines to search are one stretch of
// the file, from the start of one indexed line to the end of another; it is
// read a block at a time into the search's own buffer, each block keeping the
// last (or, backward, the first) bytes of the one before, so that a text and
// its neighbourhood always lie whole in one block. In the block the text scan
// finds the candidates, places of the text's anchor; a candidate is worth its
// line's reading when the text stands around it byte for byte, when a tab
// near it may have widened into the text's blanks, or when it is a code 0,
// which the line does not show. The line is then read and laid out as the
// viewer shows it, and searched.
#include "viewer/search.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "base/error.h"
#include "base/files.h"
#include "document/line_reader.h"
#include "viewer/shown_line.h"

namespace viewer {

namespace {

// The bytes kept from the block before: the longest text and the stretch
// around it where a tab may stand.
constexpr int64_t kEdge = int64_t(FileSearch::kOverlapBytes);
static_assert(FileSearch::kLeastBlockBytes > size_t(kEdge));
constexpr char kTab = '\t';

}  // namespace

// A stretch of the file: [start, end).
struct FileSearch::Range {
  int64_t start;
  int64_t end;
};

// What the search looks for in the block. The candidates are places of the
// text's anchor (its longest part without blanks whose characters have a
// fixed length in every case), not of its start: a line that shows the text
// holds the anchor's bytes as their rules have them (a tab only widens into
// blanks), so each candidate lies in the line it stands for, also where a
// tab at the line's start shows the text's first blanks. (The anchor alone
// may meet its rules where the text does not: a few more places get a
// closer look.)
struct FileSearch::Look {
  Look(const document::SearchText& searched, bool towardsEnd, document::simd::InstructionSet set)
      : text(searched),
        scan(searched, set),
        hasBlank(searched.Bytes().find(' ') != std::string::npos),
        blanksOnly(searched.Bytes().find_first_not_of(' ') == std::string::npos),
        forward(towardsEnd) {}

  const document::SearchText& text;
  const document::TextScan scan;
  const bool hasBlank;
  const bool blanksOnly;
  const bool forward;
};

namespace {

// Between two blocks: Esc stops the search; after a while its progress shows.
class BlockTicker {
 public:
  BlockTicker(console::Keyboard& keyboard, const SearchProgress& progress, int64_t total)
      : keyboard_(keyboard),
        progress_(progress),
        total_(std::max<int64_t>(1, total)),
        started_(std::chrono::steady_clock::now()) {}

  // False when Esc stops the search, `done` of the total bytes looked at.
  bool Tick(int64_t done) {
    if (keyboard_.QuietLooks() > 0) {
      keyboard_.SkipLooks(1);
    } else if (keyboard_.ReadKey() == console::keys::kEsc) {
      return false;
    }
    if (!showing_ && std::chrono::steady_clock::now() - started_ >= progress_.after)
      showing_ = true;
    const int percent = int(done * 100 / total_);
    if (showing_ && percent != lastPercent_) {
      lastPercent_ = percent;
      widgets::ShowPromptMessage(progress_.screen, progress_.row,
                                 "Searching: " + std::to_string(percent) + "%   Esc stops");
    }
    return true;
  }

 private:
  console::Keyboard& keyboard_;
  const SearchProgress& progress_;
  const int64_t total_;
  const std::chrono::steady_clock::time_point started_;
  bool showing_ = false;
  int lastPercent_ = -1;
};

}  // namespace

int64_t FileSearch::DataEnd() {
  if (dataEnd_ == 0) {
    const int64_t last = index_.At(index_.Count());
    reader_.File().Seek(last);
    dataEnd_ = last + (reader_.AtEndOfData() ? 0 : reader_.SkipTextLine());
  }
  return dataEnd_;
}

int32_t FileSearch::LineOf(int64_t position) const {
  // The last line that starts at or before the position.
  int32_t low = 1, high = index_.Count();
  while (low < high) {
    const int32_t middle = low + (high - low + 1) / 2;
    if (index_.At(middle) <= position) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return low;
}

void FileSearch::Fill(int64_t from, int64_t to) {
  if (!block_) {
    // No block is ever longer than the indexed lines: a short file takes a short one.
    const int64_t lines = DataEnd() - index_.At(1);
    block_.reset(new (std::nothrow) char[size_t(std::min(int64_t(blockBytes_) + kEdge, lines))]);
    if (!block_) base::RaiseError(base::kOutOfMemory);
  }
  const size_t want = size_t(to - from);
  size_t filled = 0;
  // Bytes the block already holds from `from` on stay (the forward search's overlap).
  if (blockSize_ > 0 && from >= blockAt_ && from < blockAt_ + int64_t(blockSize_)) {
    filled = std::min(want, size_t(blockAt_ + int64_t(blockSize_) - from));
    std::memmove(block_.get(), block_.get() + (from - blockAt_), filled);
  }
  blockAt_ = from;
  // Straight into the block, not through the file's read-ahead: one copy of
  // each byte. Fewer bytes: the file has become shorter since it was indexed.
  filled += reader_.File().ReadAt(from + int64_t(filled), block_.get() + filled, want - filled);
  blockSize_ = filled;
}

bool FileSearch::Worth(const Look& look, int64_t anchorAt) const {
  const char* block = block_.get();
  const size_t at = size_t(anchorAt - blockAt_);
  if (block[at] == 0) return true;
  // The anchor stands there, unless a tab stands in the place of a text of
  // blanks only (an anchor with another character is never a tab's).
  const bool anchored = at + look.scan.AnchorSize() <= blockSize_ && look.scan.AnchorAt(block + at);
  if (!anchored && !look.blanksOnly) return false;
  // A character of the text in some case longer or shorter than as typed:
  // where the rest of it stands is not known by its bytes.
  if (anchored && !look.text.EveryCharacterFixed()) return true;
  // The text byte for byte by its rules, from its start before the anchor.
  const size_t m = look.text.Size();
  const size_t before = look.scan.AnchorOffset();
  if (anchored && at >= before && at - before + m <= blockSize_ &&
      look.text.MatchesAt(block + at - before))
    return true;
  if (!look.hasBlank) return false;
  // A tab that shows blanks of the text stands within the text's length of
  // the anchor: [anchor end - m, anchor start + m).
  const int64_t anchor = int64_t(at);
  const int64_t from = std::max<int64_t>(0, anchor + int64_t(look.scan.AnchorSize()) - int64_t(m));
  const int64_t to = std::min<int64_t>(int64_t(blockSize_), anchor + int64_t(m));
  return from < to && std::memchr(block + from, kTab, size_t(to - from)) != nullptr;
}

bool FileSearch::LineShows(const document::SearchText& text, int32_t line, SearchResult& found) {
  reader_.File().Seek(index_.At(line));
  if (reader_.AtEndOfData()) return false;
  reader_.ReadTextLine(line_);
  ShowLine(line_, text, shown_, reader_.Texts(), reader_.File().Name());
  const size_t at = text.Find(shown_.keys);
  if (at == std::u32string_view::npos) return false;
  found = {SearchResult::Outcome::kFound, line, shown_.FirstColumn(at),
           shown_.LastColumn(at, text.Units())};
  return true;
}

FileSearch::Range FileSearch::ReadNextBlock(bool forward, const Range& range, Range& rest) {
  // Each block keeps kEdge bytes of the one before (forward its last,
  // backward its first); candidates within kEdge of the block's far edge wait
  // for the next block, which holds them with the bytes around them.
  if (forward) {
    const int64_t from = std::max(range.start, rest.start - kEdge);
    const int64_t to = std::min(rest.end, from + int64_t(blockBytes_) + kEdge);
    Fill(from, to);
    const int64_t filledTo = from + int64_t(blockSize_);
    if (filledTo < to) rest.end = filledTo;  // the file has become shorter since it was indexed
    return {rest.start, filledTo == rest.end ? rest.end : filledTo - kEdge};
  }
  const int64_t to = std::min(range.end, rest.end + kEdge);
  const int64_t from = std::max(range.start, to - int64_t(blockBytes_) - kEdge);
  Fill(from, to);
  return {from == range.start ? from : from + kEdge,
          std::min(rest.end, from + int64_t(blockSize_))};
}

std::optional<SearchResult> FileSearch::LookAtZone(const Look& look, const Range& zone,
                                                   const Range& rest, int64_t& reached) {
  const bool forward = look.forward;
  // Forward the candidates before `at` have been looked at, backward those from it on.
  int64_t at = forward ? zone.start : zone.end;
  while (forward ? at < zone.end : at > zone.start) {
    const size_t offset =
        forward ? look.scan.Next(block_.get(), blockSize_, size_t(at - blockAt_),
                                 size_t(zone.end - blockAt_))
                : look.scan.Previous(block_.get(), blockSize_, size_t(zone.start - blockAt_),
                                     size_t(at - blockAt_));
    if (offset == std::string_view::npos) break;
    const int64_t candidate = blockAt_ + int64_t(offset);
    if (!Worth(look, candidate)) {
      at = forward ? candidate + 1 : candidate;
      continue;
    }
    const int32_t line = LineOf(candidate);
    SearchResult found;
    if (LineShows(look.text, line, found)) return found;
    // The rest of the line needs no look.
    if (forward) {
      at = line < index_.Count() ? index_.At(line + 1) : rest.end;
    } else {
      at = index_.At(line);
    }
  }
  reached = forward ? std::max(at, zone.end) : std::min(at, zone.start);
  return std::nullopt;
}

SearchResult FileSearch::Find(const document::SearchText& text, SearchDirection direction,
                              int32_t first, console::Keyboard& keyboard,
                              const SearchProgress& progress) {
  const int32_t count = index_.Count();
  const bool forward = direction == SearchDirection::kForward;
  if (text.Size() == 0 || first < 1 || first > count) return {};
  const Range range = forward
                          ? Range{index_.At(first), DataEnd()}
                          : Range{index_.At(1), first < count ? index_.At(first + 1) : DataEnd()};
  const Look look(text, forward, scanSet_);
  BlockTicker ticker(keyboard, progress, range.end - range.start);
  // What is left to look at: forward its start moves up, backward its end down.
  Range rest = range;
  for (bool firstBlock = true; rest.start < rest.end; firstBlock = false) {
    const int64_t done = forward ? rest.start - range.start : range.end - rest.end;
    if (!firstBlock && !ticker.Tick(done)) return {SearchResult::Outcome::kStopped};
    const Range zone = ReadNextBlock(forward, range, rest);
    int64_t reached = 0;
    if (std::optional<SearchResult> found = LookAtZone(look, zone, rest, reached)) return *found;
    (forward ? rest.start : rest.end) = reached;
  }
  return {};
}

}  // namespace viewer
