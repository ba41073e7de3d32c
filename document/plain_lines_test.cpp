// Tests of the bulk reading of plain lines, by the CR rule and by the LF
// rule: on random mixes of CR, LF, codes 0, 12 and 26 and text, every run
// taken must be exactly what the line reader would have read line by line,
// and a file of plain lines is taken whole (across the file layer's blocks,
// with the line reader at each boundary); the limits stop a run before the
// first line beyond them. Every build of the search the processor has is
// tried.
#include "document/plain_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/files.h"
#include "document/line_reader.h"
#include "document/text_space.h"
#include "tests/support/fixture.h"

namespace document {
namespace {

namespace fs = std::filesystem;

using simd::InstructionSet;

constexpr LineEnds kRules[] = {LineEnds::kCr, LineEnds::kLf};

// The builds of the search this processor has.
std::vector<InstructionSet> Sets() {
  std::vector<InstructionSet> sets;
  for (InstructionSet set : kPlainLineSets)
    if (simd::Has(set)) sets.push_back(set);
  return sets;
}

const char* NameOf(LineEnds ends) {
  return ends == LineEnds::kLf ? "LF rule" : "CR rule";
}

class PlainLinesTest : public test::ProgramTest {
 protected:
  // The plain lines at the start of the first reader's block, by the build in set_.
  size_t Take(const PlainLineLimits& limits, uint32_t* ends = nullptr) {
    return TakePlainLines(First(), limits, ends, set_);
  }

  // Opens the bytes twice, first and second, both read by `ends`.
  void OpenTwice(const std::string& bytes, LineEnds ends = LineEnds::kCr) {
    const std::string path = folder_.Write("doc.txt", bytes);
    first_.emplace(base::File::OpenForReading(path), texts_, ends);
    second_.emplace(base::File::OpenForReading(path), texts_, ends);
  }
  LineReader& First() { return *first_; }
  LineReader& Second() { return *second_; }

  // Reads the first reader's file to its end, taking runs with `limits` where
  // they can be taken and single lines elsewhere; the second reads the same
  // file line by line alongside. Every line of a run must be the line the
  // reader reads there, and the first has noted a CR whenever the second has.
  // Returns the lines that were taken in runs. Without `entered` the runs'
  // line ends are not asked for, and only where each run ends is compared.
  size_t ReadBothWays(PlainLineLimits limits, bool entered = true) {
    size_t inRuns = 0;
    if (entered) limits.lines = std::min<size_t>(limits.lines, base::kFileBlockSize);  // room
    std::vector<uint32_t> ends(entered ? limits.lines : 0);
    const uint32_t endBytes = First().Rule() == LineEnds::kLf ? 1 : 2;
    base::Text line;
    while (!First().AtEndOfData()) {
      const std::string run(First().File().Buffered());
      const int64_t at = First().File().Position();
      const size_t taken = Take(limits, entered ? ends.data() : nullptr);
      EXPECT_LE(taken, limits.lines);
      uint32_t start = 0;
      if (!entered) {
        for (size_t i = 0; i < taken; ++i) {
          Second().ReadTextLine(line);
          if (limits.beforeFormFeed) {
            EXPECT_NE(line.substr(0, 1), "\x0c") << "line at " << Second().File().Position();
          }
        }
        start = uint32_t(Second().File().Position() - at);
      }
      for (size_t i = 0; i < taken && entered; ++i) {
        EXPECT_EQ(Second().ReadTextLine(line), int64_t(ends[i] - start))
            << "line at " << at + start;
        EXPECT_EQ(line, run.substr(start, ends[i] - start - endBytes)) << "line at " << at + start;
        EXPECT_EQ(run.substr(ends[i] - endBytes, endBytes), endBytes == 1 ? "\n" : "\r\n");
        EXPECT_LE(line.size(), limits.characters);
        EXPECT_LE(ends[i], limits.bytes);
        if (limits.beforeFormFeed) {
          EXPECT_NE(line.substr(0, 1), "\x0c");
        }
        start = ends[i];
      }
      inRuns += taken;
      EXPECT_EQ(First().File().Position(), at + start);
      EXPECT_EQ(Second().File().Position(), First().File().Position());
      // A run never passes over a CR that the LF rule would have noted.
      EXPECT_EQ(First().MetCarriageReturn(), Second().MetCarriageReturn()) << "at " << at;
      if (::testing::Test::HasFailure()) return inRuns;
      if (taken == 0 && !First().AtEndOfData()) {
        base::Text other;
        EXPECT_EQ(First().ReadTextLine(line), Second().ReadTextLine(other));
        EXPECT_EQ(line, other);
      }
    }
    EXPECT_TRUE(Second().AtEndOfData());
    return inRuns;
  }

  TextSpace texts_;
  std::optional<LineReader> first_, second_;
  InstructionSet set_ = InstructionSet::kPortable;
};

// Text with every code the line reader treats specially, often enough that
// most windows hold one; `clean` makes them rare, its lines ending in
// `lineEnd`; `sparse` makes every one of them rarer still, so that stretches
// of hundreds of bytes hold none.
std::string RandomBytes(std::mt19937& random, size_t size, bool clean, const std::string& lineEnd,
                        bool sparse = false) {
  static const std::string kPieces[] = {
      "\r\n", "\r",   "\n",     std::string(1, '\0'), "\x0c", "\x1a",
      "\t",   "\n\r", "\r\r\n", std::string(40, '\n')};
  std::string bytes;
  while (bytes.size() < size) {
    const unsigned roll = random() % 100;
    const bool special = !sparse || random() % 40 == 0;
    if (roll < 8) {
      bytes += lineEnd;
    } else if (roll < 8 + (clean ? 0 : 10) && special) {
      bytes += kPieces[random() % std::size(kPieces)];
    } else if (roll < 20 && clean && special) {
      bytes += lineEnd + "\x0c page";
    } else {
      bytes += static_cast<char>('a' + random() % 26);
    }
  }
  return bytes;
}

TEST_F(PlainLinesTest, RunsReadAsTheLineReaderReads) {
  std::mt19937 random(7);
  const PlainLineLimits limitsToTry[] = {
      {},
      {.beforeFormFeed = true},
      {.lines = 3},
      {.lines = 70},  // by the LF rule a window may end 64 lines
      {.characters = 5, .beforeFormFeed = true},
      {.bytes = 100},
  };
  const std::vector<InstructionSet> sets = Sets();
  for (int round = 0; round < 240; ++round) {
    // Each build by turns of two rounds; the CR rule and the LF rule by turns of four.
    set_ = sets[size_t(round / 2) % sets.size()];
    const bool clean = round % 2 == 0;
    const LineEnds rule = kRules[round / 4 % 2];
    const std::string bytes =
        RandomBytes(random, 200 + random() % 3000, clean, rule == LineEnds::kLf ? "\n" : "\r\n");
    for (const PlainLineLimits& limits : limitsToTry) {
      SCOPED_TRACE("round " + std::to_string(round) + " by the " + NameOf(rule) + ", " +
                   simd::NameOf(set_));
      OpenTwice(bytes, rule);
      ReadBothWays(limits);
      if (HasFailure()) return;
    }
  }
}

// Runs that enter no line ends and know no limit pass over whole stretches
// at once: long stretches of plain lines with a rare code among them, which
// may make the lines before it far from plain.
TEST_F(PlainLinesTest, RunsWithoutEntriesReadAsTheLineReaderReads) {
  std::mt19937 random(13);
  const std::vector<InstructionSet> sets = Sets();
  for (int round = 0; round < 160; ++round) {
    set_ = sets[size_t(round / 2) % sets.size()];
    const bool clean = round % 2 == 0;
    const LineEnds rule = kRules[round / 4 % 2];
    const std::string bytes = RandomBytes(random, 500 + random() % 6000, clean,
                                          rule == LineEnds::kLf ? "\n" : "\r\n", true);
    const PlainLineLimits limitsToTry[] = {{}, {.beforeFormFeed = true}};
    for (const PlainLineLimits& limits : limitsToTry) {
      SCOPED_TRACE("round " + std::to_string(round) + " by the " + NameOf(rule) + ", " +
                   simd::NameOf(set_));
      OpenTwice(bytes, rule);
      ReadBothWays(limits, /*entered=*/false);
      if (HasFailure()) return;
    }
  }
}

TEST_F(PlainLinesTest, PlainFileTakenWholeAcrossBlocks) {
  for (LineEnds rule : kRules) {
    // Lines of 1 to 120 characters, more than two blocks of the file layer.
    std::mt19937 random(11);
    std::string bytes;
    size_t lines = 0;
    while (bytes.size() < 2 * base::kFileBlockSize + 5000) {
      bytes += std::string(1 + random() % 120, 'a' + char(random() % 26)) +
               (rule == LineEnds::kLf ? "\n" : "\r\n");
      ++lines;
    }
    for (InstructionSet set : Sets()) {
      SCOPED_TRACE(std::string(NameOf(rule)) + ", " + simd::NameOf(set));
      set_ = set;
      OpenTwice(bytes, rule);
      // Only the lines across the two block boundaries are left to the line reader.
      EXPECT_GE(ReadBothWays({}), lines - 2);
      OpenTwice(bytes, rule);
      EXPECT_GE(ReadBothWays({}, /*entered=*/false), lines - 2);
    }
  }
}

// Empty lines by the LF rule: 64 line ends in every window, entered into
// room for exactly as many lines as the limit allows.
TEST_F(PlainLinesTest, WindowsOfEmptyLfLines) {
  const std::string bytes = std::string(3000, '\n') + "end\n";
  for (InstructionSet set : Sets()) {
    set_ = set;
    for (size_t most : {1, 63, 64, 65, 100, 3001}) {
      SCOPED_TRACE(std::to_string(most) + ", " + simd::NameOf(set));
      OpenTwice(bytes, LineEnds::kLf);
      std::vector<uint32_t> ends(most);
      const size_t taken = Take({.lines = most}, ends.data());
      EXPECT_EQ(taken, std::min<size_t>(most, 3001));
      for (size_t i = 0; i < std::min<size_t>(taken, 3000); ++i) ASSERT_EQ(ends[i], i + 1);
      OpenTwice(bytes, LineEnds::kLf);
      EXPECT_EQ(ReadBothWays({.lines = most}), 3001u);
    }
  }
}

TEST_F(PlainLinesTest, LimitsEndTheRun) {
  // Line lengths 3, 0, 6, 1; a form feed starts the fifth line. The lines end
  // at bytes 5, 7, 15 and 18 with CR LF, at 4, 5, 12 and 14 with LF.
  const std::string crlf = "abc\r\n\r\nabcdef\r\nz\r\n\x0c page\r\nmore\r\n" + std::string(80, 'y');
  const std::string lf = "abc\n\nabcdef\nz\n\x0c page\nmore\n" + std::string(80, 'y');
  struct Case {
    const char* what;
    PlainLineLimits limits;
    size_t taken;
    std::optional<LineEnds> only = std::nullopt;  // a case of one rule alone
  } cases[] = {
      {"no limits: up to the unfinished last line", {}, 6},
      {"before the form feed", {.beforeFormFeed = true}, 4},
      {"two lines", {.lines = 2}, 2},
      {"no line", {.lines = 0}, 0},
      {"a line longer than 5 characters", {.characters = 5}, 2},
      {"at most 15 bytes: three lines end at 15", {.bytes = 15}, 3, LineEnds::kCr},
      {"at most 14 bytes", {.bytes = 14}, 2, LineEnds::kCr},
      {"at most 12 bytes: three lines end at 12", {.bytes = 12}, 3, LineEnds::kLf},
      {"at most 11 bytes", {.bytes = 11}, 2, LineEnds::kLf},
  };
  for (InstructionSet set : Sets()) {
    set_ = set;
    for (LineEnds rule : kRules) {
      for (const Case& c : cases) {
        if (c.only && *c.only != rule) continue;
        SCOPED_TRACE(std::string(c.what) + " by the " + NameOf(rule) + ", " + simd::NameOf(set));
        OpenTwice(rule == LineEnds::kLf ? lf : crlf, rule);
        std::vector<uint32_t> ends(8);
        PlainLineLimits limits = c.limits;
        limits.lines = std::min(limits.lines, ends.size());  // the room the entries have
        EXPECT_EQ(Take(limits, ends.data()), c.taken);
      }
    }
  }
}

TEST_F(PlainLinesTest, NothingTakenWhereTheLineReaderActsOtherwise) {
  // Each starts with a line the line reader does not read as a plain line;
  // the text after it makes sure the window is full, and that the stretches
  // after it are long enough to be passed over whole.
  const std::string tail = "\r\n" + std::string(600, 'q') + "\r\n";
  const std::string starts[] = {
      std::string("a\0b", 3),       // code 0 dropped
      "a\x1a",                      // the end of the data
      "a\rb",                       // a CR without LF ends the line
      "a\nb\n\r",                   // a CR after a LF is a character
      "\n\r",                       // the same at the start of the line
      std::string(63, 'w') + "\r",  // the window's last byte a CR, the next window's first a CR
      std::string(63, 'w') + "\n",  // a LF last in the window, the next window's CR a character
  };
  // By the LF rule a CR anywhere in the line: the line reader notes it.
  const std::string lfTail = "\n" + std::string(600, 'q') + "\n";
  const std::string lfStarts[] = {
      std::string("a\0b", 3),      "a\x1a", "a\rb", "\r", std::string(63, 'w') + "\r",
      std::string(64, 'w') + "\r",
  };
  for (InstructionSet set : Sets()) {
    set_ = set;
    for (const std::string& start : starts) {
      SCOPED_TRACE(testing::PrintToString(start) + ", " + simd::NameOf(set));
      OpenTwice(start + tail);
      EXPECT_EQ(Take({}), 0u);
      EXPECT_EQ(First().File().Position(), 1);
    }
    for (const std::string& start : lfStarts) {
      SCOPED_TRACE("LF rule: " + testing::PrintToString(start) + ", " + simd::NameOf(set));
      OpenTwice(start + lfTail, LineEnds::kLf);
      EXPECT_EQ(Take({}), 0u);
      EXPECT_EQ(First().File().Position(), 1);
    }
  }
}

}  // namespace
}  // namespace document
