// Tests of finding a text: the case rule, and the scan of raw bytes, which
// must report every place where the text stands and every code 0, report
// nothing where the anchor's characters do not stand, and give the same
// places both ways through the bytes and in every build the processor has.
#include "document/text_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fixture.h"

namespace document {
namespace {

using namespace std::string_literals;  // bytes with code 0 in them

constexpr size_t npos = std::string_view::npos;

// The unit where a text is first found in another, as a title is searched.
size_t FoundAt(const SearchText& text, std::string_view in) {
  std::u32string keys;
  if (text.TextEncoding() == Encoding::kCodePage437) {
    for (char c : in) keys.push_back(text.KeyOfCode(uint8_t(c)));
  } else {
    for (size_t i = 0; i < in.size();) {
      const Cluster c = NextCluster(in.data() + i, in.size() - i);
      keys.push_back(text.KeyOf(in.data() + i, c));
      i += c.length;
    }
  }
  EXPECT_EQ(text.IsIn(in), text.Find(keys) != npos);
  return text.Find(keys);
}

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
      // The code page's letters fold by their glyphs: c cedilla (135) finds
      // its capital (128), the capital only itself; the pictures of the
      // control codes and the blank of code 0 fold to nothing.
      {"\x87", "\x80", 0},
      {"\x80", "x\x87\x80", 2},
      {"\x94lmann", "\x99LMANN", 0},  // ölmann, ÖLMANN
      {"\xe5", "\xe4\xe5", 0},        // σ finds Σ (228)
      {"\x01", "\x02", npos},
      {"abc", "ab", npos},
      {"", "abc", 0},
  };
  for (const Case& c : cases) {
    const SearchText text(c.text);
    EXPECT_EQ(FoundAt(text, c.in), c.found) << "'" << c.text << "' in '" << c.in << "'";
  }
  EXPECT_TRUE(SearchText("mixed").IgnoresCase());
  EXPECT_FALSE(SearchText("Mixed").IgnoresCase());
  EXPECT_FALSE(SearchText("\x99").IgnoresCase());                        // Ö
  EXPECT_EQ(FoundAt(SearchText(" "), std::string_view("\0", 1)), npos);  // code 0's blank
  // From a unit on, and the text at the very end.
  const SearchText ab("ab");
  EXPECT_EQ(ab.Find(U"ab ab ab", 1), 3u);
  EXPECT_EQ(ab.Find(U"ab ab ab", 6), 6u);
  EXPECT_EQ(ab.Find(U"ab ab ab", 7), npos);
  EXPECT_EQ(ab.Find(U"ab", 9), npos);
}

// In UTF-8 text every script's letters fold by simple case folding, and a
// match covers whole clusters: it never begins or ends inside one.
TEST(SearchTextTest, Utf8TextsFoldEveryLetterAndMatchWholeClusters) {
  struct Case {
    const char* text;
    const char* in;
    size_t found;  // the unit
  } cases[] = {
      {"\xC3\xB6lmann", "Dr. \xC3\x96lmann", 4},  // ölmann, Ölmann
      {"\xC3\x96lmann", "Dr. \xC3\xB6lmann", npos},
      {"\xCF\x82", "\xCE\xA3", 0},                                  // ς finds Σ
      {"\xD0\xB4\xD0\xBE\xD0\xBC", "\xD0\x94\xD0\x9E\xD0\x9C", 0},  // дом, ДОМ
      {"stra\xC3\x9F"
       "e",
       "STRASSE", npos},  // simple folding only
      {"stra\xC3\x9F"
       "e",
       "STRA\xE1\xBA\x9E"
       "E",
       0},                                 // ẞ folds to ß
      {"e", "caf\x65\xCC\x81", npos},      // not half of a cluster
      {"\xC3\xA9", "cafe\xCC\x81", npos},  // NFC is not NFD
      {"e\xCC\x81", "cafE\xCC\x81!", 3},   // the cluster, any case
      {"5\xE2\x82\xAC", "costs 5\xE2\x82\xAC", 6},
      {"\xE4\xB8\xAD", "\xE4\xB8\xAD\xE6\x96\x87", 0},
      {"k", "\xE2\x84\xAA", 0},  // the Kelvin sign
      {"i", "\xC4\xB0", npos},   // İ folds only by Turkic rules
      {"caf\xC3\xA9", "CAF\xC3\x89", 0},
  };
  for (const Case& c : cases) {
    const SearchText text(c.text, Encoding::kUtf8);
    EXPECT_EQ(FoundAt(text, c.in), c.found) << "'" << c.text << "' in '" << c.in << "'";
  }
  // A cluster of more marks than 64 is found too, and only whole.
  std::string marks;
  for (int i = 0; i < 70; ++i) marks += i % 2 == 0 ? "\xCC\x80" : "\xDC\xB8";  // U+0300, U+0738
  const SearchText longCluster("[" + marks, Encoding::kUtf8);
  EXPECT_EQ(FoundAt(longCluster, "$[" + marks + "x"), 1u);
  EXPECT_EQ(FoundAt(longCluster, "$[" + marks + "\xCC\x80x"), npos);
  EXPECT_FALSE(SearchText("\xD0\x94", Encoding::kUtf8).IgnoresCase());  // Д
  EXPECT_TRUE(SearchText("\xCF\x82\xE4\xB8\xAD", Encoding::kUtf8).IgnoresCase());
}

// Every case a text matches meets its bytes' rules where its characters are
// as long in every case; where one is not, the text says so.
TEST(SearchTextTest, EveryCaseOfTheTextMeetsItsRules) {
  const struct {
    const char* text;
    std::vector<std::string> cases;
    bool fixed;
  } cases[] = {
      {"\xC3\xB6lmann", {"\xC3\x96LMANN", "\xC3\xB6lMaNn"}, true},
      {"\xCF\x83\xCE\xB1\xCF\x82", {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x82\xCE\xB1\xCF\x83"}, true},
      {"\xD1\x80\xD0\xB0\xD0\xB7", {"\xD0\xA0\xD0\x90\xD0\x97"}, true},  // раз, РАЗ
      {"kiss", {"KISS"}, false},  // the Kelvin sign and the long s are longer
  };
  for (const auto& c : cases) {
    const SearchText text(c.text, Encoding::kUtf8);
    EXPECT_EQ(text.EveryCharacterFixed(), c.fixed) << c.text;
    for (const std::string& other : c.cases) {
      ASSERT_EQ(other.size(), text.Size());
      EXPECT_TRUE(text.MatchesAt(other.data())) << c.text << " " << other;
    }
  }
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

  // Whether the anchor's bytes at s meet at least two of their rules (one
  // for an anchor of one).
  static bool AnchorPartStands(const SearchText& text, const TextScan& scan,
                               const std::string& bytes, size_t s) {
    size_t standing = 0;
    for (size_t i = 0; i < scan.AnchorSize(); ++i) {
      if (s + i >= bytes.size()) return false;
      const SearchText::ByteRule& rule = scan.Anchor()[i];
      const uint8_t own = uint8_t(text.Bytes()[scan.AnchorOffset() + i]);
      EXPECT_EQ(own | rule.orMask, rule.value) << "the text's own byte breaks its rule";
      standing += (uint8_t(bytes[s + i]) | rule.orMask) == rule.value;
    }
    return standing >= std::min<size_t>(2, scan.AnchorSize());
  }

  // Every place where the anchor stands by its rules, and every code 0, must
  // be a candidate, and every candidate must hold a code 0 or a part of the
  // anchor; every build alike.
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
    const bool blanksOnly = text.Bytes().find_first_not_of(' ') == std::string::npos;
    for (size_t s = from; s < std::min(to, bytes.size()); ++s) {
      const bool stands = s + scan.AnchorSize() <= bytes.size() && scan.AnchorAt(bytes.data() + s);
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

  // Where the text stands byte for byte, its anchor is a candidate.
  void CheckTextFound(const SearchText& text, const std::string& bytes) {
    const TextScan scan(text);
    const std::vector<size_t> candidates = Candidates(scan, bytes, 0, bytes.size());
    for (size_t at = bytes.find(text.Bytes()); at != std::string::npos;
         at = bytes.find(text.Bytes(), at + 1)) {
      EXPECT_TRUE(std::count(candidates.begin(), candidates.end(), at + scan.AnchorOffset()))
          << "the text at " << at << " was not found";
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
    CheckTextFound(SearchText(text), bytes);
  }
}

// UTF-8 texts whose letters fold to others of the same length and of
// another (the Kelvin sign, the long s), among such letters in any case.
TEST_F(TextScanTest, Utf8TextsInAnyCaseFound) {
  std::mt19937 random(29);
  const std::vector<std::string> letters = {"a",
                                            "K",
                                            "k",
                                            "\xE2\x84\xAA",
                                            "s",
                                            "\xC5\xBF",
                                            "\xC3\xB6",
                                            "\xC3\x96",
                                            "\xCF\x83",
                                            "\xCE\xA3",
                                            "\xCF\x82",
                                            "\xD0\x94",
                                            "\xD0\xB4",
                                            "\xE4\xB8\xAD",
                                            " ",
                                            "\t",
                                            std::string(1, '\0')};
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    std::string bytes, text;
    for (size_t n = random() % 300; n > 0; --n) bytes += letters[random() % letters.size()];
    for (size_t n = 1 + random() % 4; n > 0; --n) text += letters[random() % (letters.size() - 3)];
    const size_t from = bytes.empty() ? 0 : random() % bytes.size();
    Check(SearchText(text, Encoding::kUtf8), bytes, from, bytes.size());
    CheckTextFound(SearchText(text, Encoding::kUtf8), bytes);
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
