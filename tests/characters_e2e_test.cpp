// Every character end to end, at 80x25 on a UTF-8 terminal: wide characters
// in two columns, clusters in their base's, the edges of the view and of the
// page list's frame.
#include <gtest/gtest.h>

#include <string>

#include "console/glyphs.h"
#include "tests/harness.h"
#include "tests/paged_documents.h"

namespace {

using e2e::Terminal;

std::string StandIn() {
  return std::string(console::GlyphUtf8(console::kStandInCode));
}

// The page list of a UTF-8 document, the first page marked and shown.
void OpenFirstPage(Terminal& t, const std::string& document) {
  t.start({"notes.txt"}, {{"notes.txt", document}, {"kelvarn.bsv", e2e::SolidBackdrop()}});
  ASSERT_TRUE(e2e::WaitForPicker(t));
  t.pressChar(' ');
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitFor([&] { return t.row(1).find(" : 1 : 1") != std::string::npos; }));
  ASSERT_TRUE(t.waitIdle());
}

const std::string kKorean = "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 FAQ";  // 한국어 FAQ
const std::string kEmoji = "ok \xF0\x9F\x98\x80 done";                   // an emoji
const std::string kNfc = "caf\xC3\xA9 bar";                              // é as one character
const std::string kNfd = "cafe\xCC\x81 bar";                             // e and a combining acute
const std::string kThai = "\xE0\xB8\x81\xE0\xB9\x88\xE0\xB8\xAD\xE0\xB8\x99 x";  // ก่อน x

// The characters as they show: a CJK line and an emoji in two columns each,
// the acute in the cell of its e whether written with it or after it, a
// Thai tone mark on its consonant.
TEST(CharactersEndToEnd, WideCharactersAndClustersTakeTheirColumns) {
  Terminal t;
  OpenFirstPage(t, e2e::Paged({{kKorean, kEmoji, kNfc, kNfd, kThai}}));
  EXPECT_EQ(t.row(2), "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 FAQ");
  EXPECT_EQ(t.width(2, 1), 2);
  EXPECT_EQ(t.text(2, 7, 4), " FAQ");  // three syllables, six columns
  EXPECT_EQ(t.width(3, 4), 2);
  EXPECT_EQ(t.text(3, 6, 5), " done");
  // NFC and NFD look alike: the same columns, the acute with its e.
  EXPECT_EQ(t.text(4, 4, 1), "\xC3\xA9");
  EXPECT_EQ(t.text(5, 4, 1), "e\xCC\x81");
  EXPECT_EQ(t.text(4, 5, 4), " bar");
  EXPECT_EQ(t.text(5, 5, 4), " bar");
  EXPECT_EQ(t.text(6, 1, 1), "\xE0\xB8\x81\xE0\xB9\x88");  // ก่ in one cell
  EXPECT_EQ(t.text(6, 4, 2), " x");
  EXPECT_EQ(t.text(1, 60, 11), " 5 : 1 : 1 ");
  t.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(e2e::WaitForPicker(t));
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
}

// A wide character whose right half would fall in column 81 shows as one
// stand-in in column 80, and whole after one Right; one whose left half is
// left of the view after Right, Right shows as one stand-in in column 1.
// Nothing of either spills into the next cell or row.
TEST(CharactersEndToEnd, AWideCharacterCutByAnEdgeIsOneStandIn) {
  Terminal t;
  const std::string atEnd = std::string(79, 'x') +
                            "\xE4\xB8\xAD"
                            "y";
  const std::string atStart =
      "a\xE6\x97\xA5\xE6\x9C\xAC"
      "b";  // a 日本 b
  OpenFirstPage(t, e2e::Paged({{atEnd, atStart, "next"}}));
  EXPECT_EQ(t.text(2, 79, 2), "x" + StandIn());
  EXPECT_EQ(t.width(2, 80), 1);
  EXPECT_EQ(t.row(3),
            "a\xE6\x97\xA5\xE6\x9C\xAC"
            "b");
  EXPECT_EQ(t.row(4), "next");
  t.pressKey(VTERM_KEY_RIGHT);
  ASSERT_TRUE(t.waitFor([&] { return t.text(1, 60, 11) == " 3 : 1 : 2 "; }));
  ASSERT_TRUE(t.waitIdle());
  EXPECT_EQ(t.text(2, 78, 2), "x\xE4\xB8\xAD");
  EXPECT_EQ(t.width(2, 79), 2);
  EXPECT_EQ(t.row(3),
            "\xE6\x97\xA5\xE6\x9C\xAC"
            "b");
  t.pressKey(VTERM_KEY_RIGHT);
  ASSERT_TRUE(t.waitFor([&] { return t.text(1, 60, 11) == " 3 : 1 : 3 "; }));
  ASSERT_TRUE(t.waitIdle());
  EXPECT_EQ(t.row(3), StandIn() +
                          "\xE6\x9C\xAC"
                          "b");
  EXPECT_EQ(t.width(3, 1), 1);
  EXPECT_EQ(t.width(3, 2), 2);
  EXPECT_EQ(t.text(2, 77, 4),
            "x\xE4\xB8\xAD"
            "y");
  t.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(e2e::WaitForPicker(t));
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
}

// A title of wide characters in the page list: its columns make the frame's
// width, a cut at 31 columns never splits one, and nothing reaches the frame.
TEST(CharactersEndToEnd, ATitleOfWideCharactersInThePageList) {
  Terminal t;
  std::string longTitle;
  for (int i = 0; i < 20; ++i) longTitle += "\xE6\x97\xA5";  // 日 twenty times: 40 columns
  const std::string document =
      "Notes\r\n"
      "\f \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x9A\xE3\x83\xBC\xE3\x82\xB8\r\n"
      "text\r\n"
      "\f " +
      longTitle +
      "\r\n"
      "more\r\n";
  t.start({"notes.txt"}, {{"notes.txt", document}, {"kelvarn.bsv", e2e::SolidBackdrop()}});
  ASSERT_TRUE(e2e::WaitForPicker(t));
  // 日本語のページ: seven characters, fourteen columns, from column 47.
  EXPECT_EQ(
      t.text(3, 46, 16),
      " \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x9A\xE3\x83\xBC\xE3\x82\xB8 ");
  // The long title: fifteen of them, 30 columns, as 31 would split the 16th.
  std::string fifteen;
  for (int i = 0; i < 15; ++i) fifteen += "\xE6\x97\xA5";
  EXPECT_EQ(t.text(4, 46, 33), " " + fifteen + "  ");
  // L is 30: the frame's right edge in column 79, untouched by the titles.
  EXPECT_EQ(t.glyph(2, 79), U'\u2510');
  for (int r = 3; r <= 22; ++r) EXPECT_EQ(t.glyph(r, 79), U'\u2502') << r;
  EXPECT_EQ(t.glyph(4, 78), U' ');
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
}

void Type(Terminal& t, std::u32string_view text) {
  for (char32_t c : text) t.pressChar(c);
}

constexpr int kBar = 0x74;        // red on white
constexpr int kHighlight = 0x30;  // black on cyan

// A search without capitals finds every letter in any case, in the page
// list and in the viewer; what a UTF-8 terminal sends is typed as it is (€,
// Á, š, which code page 437 lacks), and a text with a capital is found
// exactly.
TEST(CharactersEndToEnd, SearchesFoldEveryLetterAndTakeAnyCharacter) {
  Terminal t;
  const std::string document =
      "Notes\r\n"
      "\f Intro\r\n"
      "nothing\r\n"
      "\f Herr \xC3\x96lmann\r\n"
      "top\r\n"
      "Herr \xC3\x96lmann kommt\r\n"
      "Preis: 5\xE2\x82\xAC netto\r\n"
      "\xC3\x81rp\xC3\xA1"
      "d \xC5\xA1um\r\n";
  t.start({"notes.txt"}, {{"notes.txt", document}, {"kelvarn.bsv", e2e::SolidBackdrop()}});
  ASSERT_TRUE(e2e::WaitForPicker(t));
  t.pressChar('/');
  Type(t, U"\u00F6lmann");
  ASSERT_TRUE(t.waitForRow(25, "/\u00F6lmann"));
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitFor([&] { return t.attribute(4, 46) == kBar; }));
  t.pressChar(' ');
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitFor([&] { return t.text(1, 60, 11) == " 4 : 1 : 1 "; }));
  // ölmann finds Ölmann on line 2, columns 6 to 11.
  t.pressChar('/');
  Type(t, U"\u00F6lmann");
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitFor([&] { return t.text(1, 60, 11) == " 4 : 2 : 1 "; }));
  ASSERT_TRUE(t.waitIdle());
  for (int c = 1; c <= 20; ++c)
    EXPECT_EQ(t.attribute(2, c) == kHighlight, c >= 6 && c <= 11) << "column " << c;
  // 5€ typed as it is, found on line 3.
  t.pressChar('/');
  Type(t, U"5\u20AC");
  ASSERT_TRUE(t.waitFor([&] { return t.text(1, 1, 4) == "/5\u20AC "; }));
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitFor([&] { return t.text(1, 60, 11) == " 4 : 3 : 1 "; }));
  ASSERT_TRUE(t.waitIdle());
  for (int c = 1; c <= 20; ++c)
    EXPECT_EQ(t.attribute(2, c) == kHighlight, c >= 8 && c <= 9) << "column " << c;
  // Á and š: Á is a capital, so the text is found exactly.
  t.pressChar('/');
  Type(t, U"\u00C1rp\u00E1d \u0161");
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitFor([&] { return t.text(1, 60, 11) == " 4 : 4 : 1 "; }));
  ASSERT_TRUE(t.waitIdle());
  EXPECT_EQ(t.attribute(2, 1), kHighlight);
  EXPECT_EQ(t.attribute(2, 7), kHighlight);
  EXPECT_EQ(t.attribute(2, 8), 0x17);
  EXPECT_EQ(t.bells(), 0);
  t.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(e2e::WaitForPicker(t));
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
}

// In an 8-bit document the prompt takes what code page 437 has: a typed
// character it lacks rings the bell and is not added; é is its code.
TEST(CharactersEndToEnd, AnEightBitPromptRefusesWhatTheCodePageLacks) {
  Terminal t;
  t.start({"notes.txt"}, {{"notes.txt", "Notes\r\n\f Caf\x82\r\ntext\r\n"},
                          {"kelvarn.bsv", e2e::SolidBackdrop()}});
  ASSERT_TRUE(e2e::WaitForPicker(t));
  t.pressChar('/');
  ASSERT_TRUE(t.waitForRow(25, "/"));
  Type(t, U"\u20AC");
  ASSERT_TRUE(t.waitFor([&] { return t.bells() == 1; }));
  Type(t, U"caf\u00E9");
  ASSERT_TRUE(t.waitForRow(25, "/caf\u00E9"));
  EXPECT_EQ(t.bells(), 1);
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitIdle());
  EXPECT_EQ(t.attribute(3, 46), kBar);
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
}

// A UTF-8 document with one page of Latin-1: read as UTF-8, so the UTF-8
// pages show their letters, and each Latin-1 byte its code page 437 glyph;
// the extract keeps the bytes as they are.
TEST(CharactersEndToEnd, MostlyUtf8IsUtf8) {
  Terminal t;
  const std::string latin1 =
      "Vim est un \xE9"
      "diteur";
  const std::string document =
      "Notes\r\n"
      "\f Deutsch\r\n"
      "Gr\xC3\xBC\xC3\x9F"
      "e aus K\xC3\xB6ln\r\n"
      "\f Fran\xE7"
      "ais\r\n" +
      latin1 + "\r\n" +
      "\f \xC3\x89t\xC3\xA9\r\n"
      "\xC3\xA9t\xC3\xA9 \xC3\xA0 Paris\r\n";
  t.start({"notes.txt"}, {{"notes.txt", document}, {"kelvarn.bsv", e2e::SolidBackdrop()}});
  ASSERT_TRUE(e2e::WaitForPicker(t));
  // The titles: the Latin-1 ç as the glyph of 0xE7 (τ), É as itself.
  EXPECT_EQ(t.text(4, 46, 10), " Fran\u03C4ais ");
  EXPECT_EQ(t.text(5, 46, 5), " \u00C9t\u00E9 ");
  t.pressChar('<');  // every page
  t.pressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.waitFor([&] { return t.text(1, 60, 11) == " 3 : 1 : 1 "; }));
  ASSERT_TRUE(t.waitIdle());
  EXPECT_EQ(t.row(2), "Gr\u00FC\u00DFe aus K\u00F6ln");
  EXPECT_EQ(t.row(3), "Vim est un \u0398diteur");  // 0xE9's glyph
  EXPECT_EQ(t.row(4), "\u00E9t\u00E9 \u00E0 Paris");
  EXPECT_EQ(e2e::ReadFile(t.folder() / e2e::kExtract),
            "Gr\xC3\xBC\xC3\x9F"
            "e aus K\xC3\xB6ln\r\n" +
                latin1 + "\r\n\xC3\xA9t\xC3\xA9 \xC3\xA0 Paris\r\n");
  t.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(e2e::WaitForPicker(t));
  t.pressKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.waitExit(), 0);
}

}  // namespace
