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

// The bytes kept from the block before: more than the longest text (the
// prompt's room) and the stretch around it where a tab may stand.
constexpr int64_t kEdge = int64_t(FileSearch::kOverlapBytes);
static_assert(FileSearch::kLeastBlockBytes > size_t(kEdge));
constexpr char kTab = '\t';

}  // namespace

// The stretch of the file that holds the lines searched: [start, end).
struct FileSearch::Range {
  int64_t start;
  int64_t end;
};

int64_t FileSearch::DataEnd() {
  if (dataEnd_ == 0) {
    const int64_t last = index_.At(index_.Count());
    base::SeekFile(file_, last);
    dataEnd_ = last + (document::AtEndOfData(file_) ? 0 : document::SkipTextLine(file_));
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
    block_.reset(new (std::nothrow) char[blockBytes_ + kEdge]);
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
  const int64_t readAt = from + int64_t(filled);
  if (base::FilePosition(file_) != readAt) base::SeekFile(file_, readAt);
  while (filled < want) {
    const std::string_view bytes = base::Buffered(file_);
    if (bytes.empty()) break;  // the file has become shorter since it was indexed
    const size_t take = std::min(bytes.size(), want - filled);
    std::memcpy(block_.get() + filled, bytes.data(), take);
    base::Consume(file_, take);
    filled += take;
  }
  blockSize_ = filled;
}

bool FileSearch::Worth(const document::SearchText& text, const document::TextScan& scan,
                       bool hasBlank, int64_t anchorAt) const {
  const char* block = block_.get();
  const size_t at = size_t(anchorAt - blockAt_);
  if (block[at] == 0) return true;
  const size_t m = text.Size();
  // The text byte for byte, from its start before the anchor.
  const size_t before = scan.AnchorOffset();
  if (at >= before && at - before + m <= blockSize_ && text.MatchesAt(block + at - before))
    return true;
  if (!hasBlank) return false;
  // A tab that shows blanks of the text stands within the text's length of
  // the anchor: [anchor end - m, anchor start + m).
  const int64_t anchor = int64_t(at);
  const int64_t from = std::max<int64_t>(0, anchor + int64_t(scan.AnchorSize()) - int64_t(m));
  const int64_t to = std::min<int64_t>(int64_t(blockSize_), anchor + int64_t(m));
  return from < to && std::memchr(block + from, kTab, size_t(to - from)) != nullptr;
}

bool FileSearch::LineShows(const document::SearchText& text, int32_t line, int64_t& column) {
  base::SeekFile(file_, index_.At(line));
  if (document::AtEndOfData(file_)) return false;
  document::ReadTextLine(file_, line_);
  size_t at;
  if (encoding_ == document::Encoding::kUtf8) {
    ShowLine(line_, shownCells_);
    at = text.Find(std::span<const console::CellCharacter>(shownCells_));
  } else {
    ShowLine(line_, shown_);
    at = text.Find(shown_);
  }
  if (at == std::string_view::npos) return false;
  column = int64_t(at) + 1;
  return true;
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
  // The candidates are places of the text's anchor (its longest part without
  // blanks), not of its start: a line that shows the text holds the anchor's
  // bytes as they are (a tab only widens into blanks), so each candidate lies
  // in the line it stands for, also where a tab at the line's start shows the
  // text's first blanks. The anchor is scanned for as the bytes it stands as
  // in the document. (The anchor alone may match without regard to case where
  // the text does not: a few more places get a closer look.)
  const document::TextScan whole(text);
  const document::SearchText anchor(
      std::string_view(text.Bytes()).substr(whole.AnchorOffset(), whole.AnchorSize()),
      document::Encoding::kCodePage437);
  const document::TextScan scan(anchor, scanSet_);
  const bool hasBlank = text.Bytes().find(' ') != std::string::npos;
  const auto started = std::chrono::steady_clock::now();
  bool showing = false;
  int lastPercent = -1;
  // Between two blocks: Esc stops the search; after a while the progress shows.
  auto betweenBlocks = [&](int64_t done) {
    if (keyboard.QuietLooks() > 0) {
      keyboard.SkipLooks(1);
    } else if (keyboard.ReadKey() == console::keys::kEsc) {
      return false;
    }
    if (!showing && std::chrono::steady_clock::now() - started >= progress.after) showing = true;
    const int percent = int(done * 100 / std::max<int64_t>(1, range.end - range.start));
    if (showing && percent != lastPercent) {
      lastPercent = percent;
      widgets::ShowPromptMessage(progress.row,
                                 "Searching: " + std::to_string(percent) + "%   Esc stops");
    }
    return true;
  };
  SearchResult found{SearchResult::Outcome::kFound};

  if (forward) {
    int64_t next = range.start;  // candidates before it have been looked at
    int64_t end = range.end;
    for (bool firstBlock = true; next < end; firstBlock = false) {
      if (!firstBlock && !betweenBlocks(next - range.start))
        return {SearchResult::Outcome::kStopped};
      const int64_t from = std::max(range.start, next - kEdge);
      const int64_t to = std::min(end, from + int64_t(blockBytes_) + kEdge);
      Fill(from, to);
      const int64_t filledTo = from + int64_t(blockSize_);
      if (filledTo < to) end = filledTo;
      // Candidates up to kEdge before the block's end wait for the next block.
      const int64_t below = filledTo == end ? end : filledTo - kEdge;
      int64_t s = next;
      while (s < below) {
        const size_t at =
            scan.Next(block_.get(), blockSize_, size_t(s - from), size_t(below - from));
        if (at == std::string_view::npos) break;
        s = from + int64_t(at);
        if (!Worth(text, whole, hasBlank, s)) {
          ++s;
          continue;
        }
        const int32_t line = LineOf(s);
        if (LineShows(text, line, found.column)) {
          found.line = line;
          return found;
        }
        s = line < count ? index_.At(line + 1) : end;  // the rest of the line needs no look
      }
      next = std::max(s, below);
    }
    return {};
  }

  int64_t top = range.end;  // candidates from it on have been looked at
  for (bool firstBlock = true; top > range.start; firstBlock = false) {
    if (!firstBlock && !betweenBlocks(range.end - top)) return {SearchResult::Outcome::kStopped};
    const int64_t to = std::min(range.end, top + kEdge);
    const int64_t from = std::max(range.start, to - int64_t(blockBytes_) - kEdge);
    Fill(from, to);
    // Candidates in the block's first kEdge bytes wait for the block before.
    const int64_t above = from == range.start ? from : from + kEdge;
    int64_t t = std::min(top, from + int64_t(blockSize_));
    while (t > above) {
      const size_t at =
          scan.Previous(block_.get(), blockSize_, size_t(above - from), size_t(t - from));
      if (at == std::string_view::npos) break;
      const int64_t s = from + int64_t(at);
      if (!Worth(text, whole, hasBlank, s)) {
        t = s;
        continue;
      }
      const int32_t line = LineOf(s);
      if (LineShows(text, line, found.column)) {
        found.line = line;
        return found;
      }
      t = index_.At(line);  // the rest of the line needs no look
    }
    top = std::min(t, above);
  }
  return {};
}

}  // namespace viewer
