// Tests of finding a text: the case rule, and the scan of raw bytes, which
// must report every place where the text stands and every code 0, report
// nothing where the anchor's characters do not stand, and give the same
// places both ways through the bytes and in every build the processor has.
#include "document/text_search.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fixture.h"

namespace document {
namespace {

using namespace std::string_literals;  // bytes with code 0 in them

constexpr size_t npos = std::string_view::npos;

TEST(SearchTextTest, TextsWithoutCapitalsIgnoreCaseOthersMatchExactly) {
  struct Case {
    const char* text;
    const char* in;
    size_t found;
  } cases[] = {
      {"fox", "The FOX and the fox", 4},
      {"fox", "The Fox", 4},
      {"Fox", "The FOX and the fox", npos},
      {"Fox", "a fox, a Fox", 9},
      {"FOX", "fox Fox FOX", 8},
      {"a b", "A B", 0},
      // Only the letters fold: the signs 0x20 apart from each other stay apart.
      {"a[", "A{", npos},
      {"a@", "A`", npos},
      {"1", "1", 0},
      // Codes above 127 match exactly (C cedilla 128 and its small letter 135).
      {"\x87", "\x80", npos},
      {"\x80", "x\x80", 1},
      {"abc", "ab", npos},
      {"", "abc", 0},
  };
  for (const Case& c : cases) {
    const SearchText text(c.text);
    EXPECT_EQ(text.Find(c.in), c.found) << "'" << c.text << "' in '" << c.in << "'";
  }
  EXPECT_TRUE(SearchText("mixed").IgnoresCase());
  EXPECT_FALSE(SearchText("Mixed").IgnoresCase());
  // From an offset on, and the text at the very end.
  EXPECT_EQ(SearchText("ab").Find("ab ab ab", 1), 3u);
  EXPECT_EQ(SearchText("ab").Find("ab ab ab", 6), 6u);
  EXPECT_EQ(SearchText("ab").Find("ab ab ab", 7), npos);
  EXPECT_EQ(SearchText("ab").Find("ab", 9), npos);
}

class TextScanTest : public test::ProgramTest {
 protected:
  // Every candidate in [from, to) of bytes, walked forward and backward; the
  // two walks must agree.
  static std::vector<size_t> Candidates(const TextScan& scan, const std::string& bytes, size_t from,
                                        size_t to) {
    std::vector<size_t> forward, backward;
    for (size_t s = from; (s = scan.Next(bytes.data(), bytes.size(), s, to)) != npos; ++s) {
      EXPECT_GE(s, from);
      EXPECT_LT(s, std::min(to, bytes.size()));
      forward.push_back(s);
    }
    for (size_t bound = to, t; (t = scan.Previous(bytes.data(), bytes.size(), from, bound)) != npos;
         bound = t) {
      if (t >= bound || t < from) {
        ADD_FAILURE() << "Previous gave " << t << " outside [" << from << ", " << bound << ")";
        break;
      }
      backward.insert(backward.begin(), t);
    }
    EXPECT_EQ(forward, backward) << "forward and backward walks differ";
    return forward;
  }

  // Whether the offset s of bytes holds at least two of the anchor's
  // characters at their places (one for an anchor of one), by the case rule.
  static bool AnchorPartStands(const SearchText& text, const TextScan& scan,
                               const std::string& bytes, size_t s) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    size_t standing = 0;
    for (size_t i = 0; i < scan.AnchorSize(); ++i) {
      const size_t at = s + scan.AnchorOffset() + i;
      if (at >= bytes.size()) return false;
      const char want = text.Characters()[scan.AnchorOffset() + i];
      standing += text.IgnoresCase() ? lower(bytes[at]) == want : bytes[at] == want;
    }
    return standing >= std::min<size_t>(2, scan.AnchorSize());
  }

  // The places of the text and of codes 0 must all be candidates, and every
  // candidate must hold a code 0 or a part of the anchor; every build alike.
  void Check(const SearchText& text, const std::string& bytes, size_t from, size_t to) {
    const TextScan scan(text, simd::InstructionSet::kPortable);
    const std::vector<size_t> portable = Candidates(scan, bytes, from, to);
    for (simd::InstructionSet set : TextScan::kSets) {
      if (simd::Has(set) && set != simd::InstructionSet::kPortable) {
        EXPECT_EQ(Candidates(TextScan(text, set), bytes, from, to), portable)
            << "the " << simd::NameOf(set) << " scan and the portable one differ";
      }
    }
    const std::set<size_t> found(portable.begin(), portable.end());
    const bool blanksOnly = text.Characters().find_first_not_of(' ') == std::string::npos;
    for (size_t s = from; s < std::min(to, bytes.size()); ++s) {
      const bool stands = s + text.Size() <= bytes.size() && text.MatchesAt(bytes.data() + s);
      if (stands || bytes[s] == 0) {
        EXPECT_TRUE(found.count(s)) << "offset " << s << " is no candidate";
      }
    }
    for (size_t s : portable) {
      const bool low = static_cast<uint8_t>(bytes[s]) <= (blanksOnly ? 9 : 0);
      EXPECT_TRUE(low || AnchorPartStands(text, scan, bytes, s))
          << "offset " << s << " holds no part of the anchor";
    }
  }
};

TEST_F(TextScanTest, RandomBytesAndTextsEveryPlaceFound) {
  std::mt19937 random(17);
  const std::string alphabet = "abcxyzABCXYZ [{@`\t\x00\x87\x80"s;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const size_t size = random() % 700;
    std::string bytes(size, ' ');
    for (char& c : bytes) c = alphabet[random() % alphabet.size()];
    // A text taken from the bytes (so it stands somewhere), its case changed at times, or made up.
    std::string text;
    const size_t length = 1 + random() % 9;
    if (size > length && random() % 4 != 0) {
      text = bytes.substr(random() % (size - length), length);
      if (random() % 2) {
        for (char& c : text)
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      }
    } else {
      for (size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    }
    std::erase(text, '\0');
    if (text.empty()) text = "b";
    const size_t from = size == 0 ? 0 : random() % (size + 1);
    const size_t to = from + random() % (size + 80 - from);
    Check(SearchText(text), bytes, from, to);
  }
}

TEST_F(TextScanTest, TextsOfBlanksAndEdgesOfTheBytes) {
  const std::string bytes = "  a\tb   c\x00 d  " + std::string(130, 'q') + " \t  ";
  for (const char* text : {" ", "   ", "q q", "qqq", "Qq", "d"}) {
    SCOPED_TRACE(text);
    for (size_t from : {size_t{0}, size_t{3}, size_t{64}, bytes.size() - 3})
      for (size_t to : {from, from + 1, from + 70, bytes.size(), bytes.size() + 5})
        Check(SearchText(text), bytes, from, to);
  }
}

TEST_F(TextScanTest, WhereTheAnchorNeverStandsOnlyCodesZeroAreCandidates) {
  // Text of the letters a to m only, long enough for whole windows, with two codes 0.
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>('a' + i * 7 % 13);
  bytes[1000] = 0;
  bytes[4321] = 0;
  for (const char* text : {"zq", "xylophone", "Quiz", "not there"}) {
    SCOPED_TRACE(text);
    const TextScan scan{SearchText(text)};
    EXPECT_EQ(Candidates(scan, bytes, 0, bytes.size()), (std::vector<size_t>{1000, 4321}));
  }
}

}  // namespace
}  // namespace document
