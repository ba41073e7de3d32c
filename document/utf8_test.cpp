// UTF-8 text: the decoding of valid and invalid sequences, the check in every
// way the processor has (against a reading a character at a time, on random
// texts fed in random pieces), and the counting and cutting of texts.
#include "document/utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/glyphs.h"

namespace document {
namespace {

using console::CellCharacter;
using console::kBeyondCodePage;
using Way = Utf8Check::Way;
using simd::NameOf;

// The characters a text decodes to, one after the other.
std::vector<Utf8Character> Decoded(std::string_view text) {
  std::vector<Utf8Character> out;
  for (size_t i = 0; i < text.size(); i += out.back().length)
    out.push_back(DecodeUtf8(text.data() + i, text.size() - i));
  return out;
}

TEST(Utf8Test, ValidSequencesAreOneCharacterEach) {
  const struct {
    std::string_view bytes;
    CellCharacter cell;
  } cases[] = {
      {"a", 'a'},
      {"\x7F", 127},
      {"\xC3\xA9", 130},                          // é: its code page 437 code
      {"\xC2\xA0", 255},                          // no-break space
      {"\xE2\x86\x91", 24},                       // up arrow: the picture of code 24
      {"\xC2\x80", kBeyondCodePage + 0x80},       // the first of two bytes
      {"\xDF\xBF", kBeyondCodePage + 0x7FF},      // the last of two bytes
      {"\xE0\xA0\x80", kBeyondCodePage + 0x800},  // the first of three
      {"\xED\x9F\xBF", kBeyondCodePage + 0xD7FF},
      {"\xEF\xBF\xBF", kBeyondCodePage + 0xFFFF},
      {"\xE4\xB8\xAD", kBeyondCodePage + 0x4E2D},        // a CJK character
      {"\xF0\x90\x80\x80", kBeyondCodePage + 0x10000},   // the first of four
      {"\xF4\x8F\xBF\xBF", kBeyondCodePage + 0x10FFFF},  // the last code point
  };
  for (const auto& c : cases) {
    const Utf8Character got = DecodeUtf8(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(got.cell, c.cell) << testing::PrintToString(c.bytes);
    EXPECT_EQ(got.length, c.bytes.size()) << testing::PrintToString(c.bytes);
  }
}

// A byte that does not begin a valid sequence is a character of its own, its
// code page 437 glyph; what follows it is read afresh.
TEST(Utf8Test, InvalidBytesAreOneCharacterEach) {
  const std::string_view cases[] = {
      "\x80",      // a continuation without its lead
      "\xC0\x80",  // overlong forms
      "\xC1\xBF",
      "\xE0\x80\x80",
      "\xE0\x9F\xBF",
      "\xF0\x8F\xBF\xBF",
      "\xED\xA0\x80",      // a surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xF5\x80\x80\x80",
      "\xFF",
      "\xC3",  // cut short by the end of the text
      "\xE2\x82",
      "\xC3"
      "a",  // cut short by ASCII
  };
  for (std::string_view bytes : cases) {
    const auto chars = Decoded(bytes);
    ASSERT_EQ(chars.size(), bytes.size()) << testing::PrintToString(bytes);
    for (size_t i = 0; i < bytes.size(); ++i) {
      EXPECT_EQ(chars[i].cell, CellCharacter(static_cast<uint8_t>(bytes[i])))
          << testing::PrintToString(bytes) << " byte " << i;
      EXPECT_EQ(chars[i].length, 1u);
    }
  }
  // After a sequence cut short, the next lead begins a character again.
  const auto chars = Decoded("\xE2\x82\xC3\xA9");
  ASSERT_EQ(chars.size(), 3u);
  EXPECT_EQ(chars[2].cell, 130u);
}

// What the check must count, read a character at a time: the valid
// sequences of two or more bytes, and the bytes that begin none.
struct Counts {
  uint64_t sequences = 0;
  uint64_t stray = 0;
  bool Utf8() const { return sequences > stray; }
  friend bool operator==(const Counts&, const Counts&) = default;
};
void PrintTo(const Counts& c, std::ostream* os) {
  *os << c.sequences << " sequences, " << c.stray << " stray bytes";
}

Counts Reference(std::string_view text) {
  Counts counts;
  for (size_t i = 0; i < text.size();) {
    const auto d = DecodeCharacter(text.data() + i, text.size() - i);
    counts.sequences += d.length > 1;
    counts.stray += IsStray(d.character);
    i += d.length;
  }
  return counts;
}

Counts Check(Way way, std::string_view text, size_t piece = SIZE_MAX) {
  Utf8Check check(way);
  for (size_t i = 0; i < text.size(); i += piece) check.Feed(text.substr(i, piece));
  const bool utf8 = check.Finish();
  const Counts counts{check.Sequences(), check.StrayBytes()};
  EXPECT_EQ(utf8, counts.Utf8());
  return counts;
}

TEST(Utf8CheckTest, TellsUtf8FromOtherTextInEveryWay) {
  const std::string ascii(300, 'a');
  const struct {
    const char* name;
    std::string text;
    bool utf8;
  } cases[] = {
      {"empty", "", false},
      {"ASCII only", ascii, false},
      {"ASCII with every control code", std::string("\0\t\r\n\f\x1a\x7f", 7) + ascii, false},
      {"one two-byte character", "caf\xC3\xA9", true},
      {"after 300 ASCII bytes", ascii + "\xE2\x82\xAC", true},
      {"four bytes at the very end", ascii + "\xF0\x9F\x98\x80", true},
      {"a code page 437 byte", "caf\x82", false},
      {"valid, then one invalid byte far on", "\xC3\xA9" + ascii + "\xFF" + ascii, false},
      {"cut short at the end", ascii + "\xE2\x82", false},
      {"cut short at the end of a window", std::string(63, 'a') + "\xC3", false},
      {"cut short by ASCII in the next window", std::string(63, 'a') + "\xC3" + ascii, false},
      {"no lead, last in a window", std::string(63, 'a') + "\xFF", false},
      {"no lead, last in a window, then more", std::string(63, 'a') + "\xC0" + ascii, false},
      {"no lead, last in a window, then UTF-8", std::string(63, 'a') + "\xF5\xC3\xA9", false},
      {"a surrogate", ascii + "\xED\xA0\x80", false},
      {"the last before the surrogates", ascii + "\xED\x9F\xBF", true},
      {"an overlong slash", "\xC0\xAF", false},
      {"an overlong of three bytes", "\xE0\x9F\xBF", false},
      {"an overlong of four bytes", "\xF0\x8F\xBF\xBF", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"a lead that never leads", "\xF5\x80\x80\x80", false},
      {"a lone continuation", ascii + "\x80", false},
      {"a continuation too many", "\xC3\xA9\xA9", false},
      {"a lead cut short by a lead", "\xE2\x82\xC3\xA9", false},
      // Mostly UTF-8 is UTF-8: more valid sequences than stray bytes.
      {"three characters and a stray byte", "\xC3\xA9t\xC3\xA9 \xC3\xA0 \xE9", true},
      {"a Latin-1 line among UTF-8 ones",
       ascii + "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\r\nVim est un \xE9"
               "diteur\r\n\xE2\x82\xAC",
       true},
      {"as many stray bytes as sequences", "\xC3\xA9\xE9\xE2\x82\xAC\xFF", false},
      {"a sequence cut short: each of its bytes", "\xC3\xA9\xC3\xA9\xF0\x9F\x98", false},
  };
  for (Way way : simd::kInstructionSets) {
    if (!simd::Has(way)) continue;
    SCOPED_TRACE(NameOf(way));
    for (const auto& c : cases) {
      const Counts expected = Reference(c.text);
      ASSERT_EQ(expected.Utf8(), c.utf8) << c.name;  // the case itself
      EXPECT_EQ(Check(way, c.text), expected) << c.name;
      EXPECT_EQ(Check(way, c.text, 1), expected) << c.name << ", a byte at a time";
    }
  }
}

// Random texts of mostly valid sequences, now and then broken (a byte
// changed, dropped or put in), fed in random pieces: every way agrees with
// the reading a character at a time, whatever the window bounds cut.
TEST(Utf8CheckTest, EveryWayAgreesWithTheReadingOfCharacters) {
  std::mt19937 random(18);
  const std::string_view pieces[] = {"a",
                                     " ",
                                     "\r\n",
                                     "\xC3\xA9",
                                     "\xC3\xBC",
                                     "\xE2\x82\xAC",
                                     "\xE4\xB8\xAD",
                                     "\xF0\x9F\x98\x80",
                                     "\xED\x9F\xBF",
                                     "\xEF\xBB\xBF",
                                     "\xF4\x8F\xBF\xBF",
                                     "\xE0\xA0\x80"};
  // Sequences that are never valid, put in now and then.
  const std::string_view wrong[] = {"\xE0\x9F\xBF",     "\xF0\x8F\xBF\xBF", "\xED\xA0\x80",
                                    "\xF4\x90\x80\x80", "\xC0\xAF",         "\xF8\x88\x80\x80"};
  int valid = 0, mixed = 0;
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const size_t length = random() % 1200;
    while (text.size() < length) {
      // Long runs of ASCII now and then, so that whole groups pass at once.
      if (random() % 10 == 0) text.append(random() % 600, 'x');
      text += pieces[random() % std::size(pieces)];
      if (random() % 400 == 0) text += wrong[random() % std::size(wrong)];
    }
    for (int breaks = random() % 2 ? 0 : 1 + int(random() % 2); breaks > 0 && !text.empty();
         --breaks) {
      const size_t at = random() % text.size();
      switch (random() % 3) {
        case 0:
          text[at] = static_cast<char>(random() % 256);
          break;
        case 1:
          text.erase(at, 1);
          break;
        default:
          text.insert(at, 1, static_cast<char>(0x80 + random() % 128));
      }
    }
    const Counts expected = Reference(text);
    valid += expected.stray == 0;
    mixed += expected.stray > 0 && expected.Utf8();
    const size_t piece = 1 + random() % 300;
    for (Way way : simd::kInstructionSets) {
      if (!simd::Has(way)) continue;
      ASSERT_EQ(Check(way, text, piece), expected)
          << NameOf(way) << ", round " << round << ", pieces of " << piece;
    }
  }
  // Valid texts, and texts with stray bytes but more sequences, were tried often.
  EXPECT_GT(valid, 100);
  EXPECT_GT(mixed, 50);
}

// Clusters by the Unicode rules: a character and what joins it, whatever
// its bytes; a control code, a byte that is not UTF-8 and a character after
// either begin clusters of their own. A cluster takes its first character's
// columns.
TEST(Utf8Test, ClustersJoinWhatExtendsTheirFirstCharacter) {
  const struct {
    const char* what;
    std::string_view text;
    std::vector<size_t> lengths;  // of each cluster in turn, in bytes
    std::vector<int> columns;
  } cases[] = {
      {"ASCII", "ab", {1, 1}, {1, 1}},
      {"a combining acute", "e\xCC\x81x", {3, 1}, {1, 1}},
      {"two marks on a CJK character", "\xE4\xB8\xAD\xCC\x81\xCC\x88", {7}, {2}},
      {"Thai vowel signs", "\xE0\xB8\x81\xE0\xB8\xB1\xE0\xB8\x81", {6, 3}, {1, 1}},
      {"an emoji and its skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", {8}, {2}},
      {"a family joined by ZWJ",
       "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
       {18},
       {2}},
      {"two flags",
       "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7",
       {8, 8},
       {1, 1}},
      {"Hangul jamo", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", {9}, {2}},
      {"a mark alone",
       "\xCC\x81"
       "a",
       {2, 1},
       {1, 1}},
      {"CR LF", "\r\n", {1, 1}, {1, 1}},
      {"a mark after a control code", "\t\xCC\x81", {1, 2}, {1, 1}},
      {"a mark after a stray byte", "\xFF\xCC\x81", {1, 2}, {1, 1}},
      {"a stray byte after a letter", "e\xFF", {1, 1}, {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<size_t> lengths;
    std::vector<int> columns;
    for (size_t i = 0; i < c.text.size();) {
      const Cluster cluster = NextCluster(c.text.data() + i, c.text.size() - i);
      lengths.push_back(cluster.length);
      columns.push_back(cluster.columns);
      i += cluster.length;
    }
    EXPECT_EQ(lengths, c.lengths);
    EXPECT_EQ(columns, c.columns);
  }
}

TEST(Utf8Test, CountsAndCutsInColumns) {
  const std::string_view text =
      "a\xC3\xA9\xE4\xB8\xAD\xFF"
      "be\xCC\x81";  // a é 中, an invalid byte, b, e and a combining acute
  EXPECT_EQ(ColumnCount(text, Encoding::kUtf8), 7u);
  EXPECT_EQ(ColumnCount(text, Encoding::kCodePage437), text.size());
  EXPECT_EQ(FirstColumns(text, 2, Encoding::kUtf8), "a\xC3\xA9");
  EXPECT_EQ(FirstColumns(text, 3, Encoding::kUtf8), "a\xC3\xA9");  // never half of 中
  EXPECT_EQ(FirstColumns(text, 4, Encoding::kUtf8), "a\xC3\xA9\xE4\xB8\xAD");
  EXPECT_EQ(FirstColumns(text, 6, Encoding::kUtf8),
            "a\xC3\xA9\xE4\xB8\xAD\xFF"
            "b");
  EXPECT_EQ(FirstColumns(text, 7, Encoding::kUtf8), text);  // the acute with its e
  EXPECT_EQ(FirstColumns(text, 9, Encoding::kUtf8), text);
  EXPECT_EQ(FirstColumns(text, 2, Encoding::kCodePage437), "a\xC3");
  console::ClusterTable clusters;
  std::vector<CellCharacter> cells;
  CellsOf(text, Encoding::kUtf8, clusters, cells);
  EXPECT_EQ(cells,
            (std::vector<CellCharacter>{'a', 130, kBeyondCodePage + 0x4E2D, console::kContinuation,
                                        255, 'b', clusters.CellOf(U"e\u0301")}));
  CellsOf("\xC3\xA9", Encoding::kCodePage437, clusters, cells);
  EXPECT_EQ(cells, (std::vector<CellCharacter>{0xC3, 0xA9}));
}

}  // namespace
}  // namespace document
