// The search through the viewed file: from a line on, forward or backward, the
// first line that shows a text as the viewer shows it (tabs widened, every
// other code one character). The file is read through the line index in large
// blocks and scanned for the few places worth a closer look; only their lines
// are read and laid out.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/files.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "document/line_reader.h"
#include "document/text_search.h"
#include "document/utf8.h"
#include "viewer/line_index.h"
#include "viewer/shown_line.h"
#include "widgets/line_prompt.h"

namespace viewer {

enum class SearchDirection : uint8_t { kForward, kBackward };

struct SearchResult {
  enum class Outcome : uint8_t { kFound, kNotFound, kStopped };
  Outcome outcome = Outcome::kNotFound;
  int32_t line = 0;  // the line found
  // The columns where the text first shows on it (1 = the line's first).
  int64_t column = 0;
  int64_t lastColumn = 0;
};

// How a long search tells about itself: its progress in the prompt's
// columns of the screen, once it has run for `after`.
struct SearchProgress {
  console::Screen& screen;
  widgets::PromptLayout row;
  std::chrono::milliseconds after;
};

class FileSearch {
 public:
  // The bytes the search reads in one block, and the fewest a block may have.
  static constexpr size_t kBlockBytes = base::kFileBlockSize;
  static constexpr size_t kLeastBlockBytes = 1024;
  // Each block after the first keeps this many bytes of the one before: a
  // block of blockBytes brings blockBytes - kOverlapBytes new ones.
  static constexpr size_t kOverlapBytes = 2 * document::kMostSearchBytes;

  // Searches the lines of the reader's file that the index knows, a block of
  // `blockBytes` at a time (tests take small ones, to have many blocks). The
  // lines are read as the search text's encoding says (a line's columns as
  // it shows); the blocks are scanned by the build of `scanSet`.
  FileSearch(document::LineReader& reader, const LineIndex& index, size_t blockBytes = kBlockBytes,
             document::simd::InstructionSet scanSet = document::TextScan::BestSet())
      : reader_(reader),
        index_(index),
        blockBytes_(std::max(blockBytes, kLeastBlockBytes)),
        scanSet_(scanSet) {}

  // Looks at lines first, first + 1, ... up to the last (forward), or first,
  // first - 1, ... down to line 1 (backward), for the first that shows the
  // text; a match never spans two lines. Between two blocks it looks at the
  // keyboard once: Esc stops the search there. Where the file stands
  // afterwards is not kept; every reading of it positions it first.
  SearchResult Find(const document::SearchText& text, SearchDirection direction, int32_t first,
                    console::Keyboard& keyboard, const SearchProgress& progress);

 private:
  struct Range;
  struct Look;

  int64_t DataEnd();
  int32_t LineOf(int64_t position) const;
  void Fill(int64_t from, int64_t to);
  // Reads the next block of what is left to look at, and returns the part of
  // it whose candidates are looked at now.
  Range ReadNextBlock(bool forward, const Range& range, Range& rest);
  // Looks at the candidates of `zone` in the search's direction: the first
  // line that shows the text, if any; otherwise `reached` is how far the
  // look came (forward: up to; backward: down to).
  std::optional<SearchResult> LookAtZone(const Look& look, const Range& zone, const Range& rest,
                                         int64_t& reached);
  // Whether the line of a place of the text's anchor needs a look.
  bool Worth(const Look& look, int64_t anchorAt) const;
  bool LineShows(const document::SearchText& text, int32_t line, SearchResult& found);

  document::LineReader& reader_;
  const LineIndex& index_;
  const size_t blockBytes_;
  const document::simd::InstructionSet scanSet_;
  std::unique_ptr<char[]> block_;
  int64_t blockAt_ = 0;  // the file position of block_[0]
  size_t blockSize_ = 0;
  int64_t dataEnd_ = 0;  // the position just past the last indexed line, once known
  base::Text line_;
  SearchedLine shown_;  // a line's units as the search compares them
};

}  // namespace viewer
