// Tests of the one-row prompt on the cell screen with scripted keys: what the
// keys do to the text and to the row, Enter and Esc, the room, the cursor;
// and saved cells written back in their own colours.
#include "widgets/line_prompt.h"

#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "document/text_search.h"
#include "tests/support/scripted_keyboard.h"

namespace widgets {
namespace {

using base::Text;
using console::AttributeOf, console::Key, console::ScanCode;
using console::kBeyondCodePage, console::kBlink;
using console::kBlack, console::kBlue, console::kBrightWhite, console::kCyan, console::kRed,
    console::kWhite, console::kYellow;
namespace keys = console::keys;

using test::Keys;
using test::Repeat;
using test::Typed;
using test::operator+;

constexpr PromptLayout kLayout{
    .row = 1, .firstColumn = 1, .lastColumn = 59, .colors = {kBlack, kCyan}};
const uint8_t kPromptAttr = AttributeOf(kLayout.colors);

class LinePromptTest : public ::testing::Test {
 protected:
  std::optional<Text> Edit(const Keys& keys, const PromptLayout& layout = kLayout) {
    test::ScriptedKeyboard keyboard(keys);
    return EditLine(screen_, layout, '/', keyboard);
  }
  // Runs the keys, which do not end the prompt: the screen shows it as they left it.
  void EditUnfinished(const Keys& keys) {
    test::ScriptedKeyboard keyboard(keys);
    EXPECT_THROW(EditLine(screen_, kLayout, '?', keyboard), base::NormalEnd);
  }
  std::string Cells(int row, int column, int count) const {
    std::string text;
    for (int c = column; c < column + count; ++c) text += char(screen_.At(row, c).character);
    return text;
  }

  console::Screen screen_;
};

TEST_F(LinePromptTest, KeysEditTheTextAndEnterHandsItBack) {
  struct Case {
    const char* what;
    Keys keys;
    std::optional<Text> text;
  } cases[] = {
      {"typed", Typed("fox") + Keys{keys::kEnter}, "fox"},
      {"Backspace takes the last off", Typed("foxx") + Keys{keys::kBackspace, keys::kEnter}, "fox"},
      {"Backspace on nothing", Keys{keys::kBackspace} + Typed("a") + Keys{keys::kEnter}, "a"},
      {"nothing typed", Keys{keys::kEnter}, ""},
      {"Esc", Typed("fox") + Keys{keys::kEsc}, std::nullopt},
      {"extended keys and control codes do nothing",
       Typed("a") +
           Keys{keys::kLeft, keys::kHome, keys::kTab, Key::Character('\x01'),
                Key::Character(uint8_t{127}), Key::Extended(ScanCode::kAltZ + 3)} +
           Typed("b") + Keys{keys::kEnter},
       "ab"},
      {"blanks and codes above 127 are characters", Typed(" \x80\xff ") + Keys{keys::kEnter},
       " \x80\xff "},
  };
  for (const Case& c : cases) EXPECT_EQ(Edit(c.keys), c.text) << c.what;
}

TEST_F(LinePromptTest, TheRowShowsTheLeadTheTextAndTheCursorAfterIt) {
  for (int c = 1; c <= 80; ++c) screen_.At(1, c) = {'#', 0x47};
  EditUnfinished(Typed("find mex") + Keys{keys::kBackspace});
  EXPECT_EQ(Cells(1, 1, 59), "?find me" + std::string(51, ' '));
  for (int c = 1; c <= 59; ++c) EXPECT_EQ(screen_.At(1, c).attribute, kPromptAttr) << c;
  EXPECT_EQ(Cells(1, 60, 21), std::string(21, '#'));  // past the prompt's columns: untouched
  EXPECT_EQ(screen_.State().row, 1);
  EXPECT_EQ(screen_.State().column, 9);
  EXPECT_TRUE(screen_.State().cursorVisible);
}

TEST_F(LinePromptTest, TheTextStopsWhereTheCursorWouldLeaveTheColumns) {
  const std::string many(70, 'x');
  ASSERT_EQ(PromptRoom(kLayout), 57u);
  EXPECT_EQ(Edit(Typed(many) + Keys{keys::kEnter}), std::string(57, 'x'));
  EXPECT_EQ(screen_.State().column, 59);
  // A prompt on row 25 that reaches column 80: the cursor stays in column 80.
  const PromptLayout bottom{
      .row = 25, .firstColumn = 1, .lastColumn = 80, .colors = {kBrightWhite, kBlue}};
  EXPECT_EQ(Edit(Typed(many + many) + Keys{keys::kEnter}, bottom), std::string(78, 'x'));
  EXPECT_EQ(Cells(25, 1, 80), "/" + std::string(78, 'x') + " ");
  EXPECT_EQ(screen_.State().row, 25);
  EXPECT_EQ(screen_.State().column, 80);
  EXPECT_EQ(screen_.State().scrolls, 0u);
}

// In a UTF-8 document any character is typed, as UTF-8, and shows in its
// columns: a wide one in two cells, a combining mark in its letter's; the
// cursor follows the columns, and Backspace takes the last cluster off whole.
TEST_F(LinePromptTest, AUtf8TextTakesAnyCharacterInItsColumns) {
  const auto utf8 = document::Encoding::kUtf8;
  const Keys typed = test::TypedCharacters(U"5\u20AC \u4E2D\u00C1s\u030C");  // 5€ 中 Á š
  test::ScriptedKeyboard keyboard(typed + Keys{keys::kEnter});
  EXPECT_EQ(EditLine(screen_, kLayout, '/', keyboard, utf8),
            "5\xE2\x82\xAC \xE4\xB8\xAD\xC3\x81s\xCC\x8C");
  EXPECT_EQ(screen_.At(1, 3).character, kBeyondCodePage + 0x20AC);
  EXPECT_EQ(screen_.At(1, 5).character, kBeyondCodePage + 0x4E2D);
  EXPECT_EQ(screen_.At(1, 6).character, console::kContinuation);
  EXPECT_EQ(screen_.At(1, 8).character, screen_.Clusters().CellOf(U"s\u030C"));
  EXPECT_EQ(screen_.State().column, 9);  // after six characters in seven columns
  EXPECT_EQ(screen_.State().bells, 0u);
  test::ScriptedKeyboard back(test::TypedCharacters(U"xs\u030C") +
                              Keys{keys::kBackspace, keys::kEnter});
  EXPECT_EQ(EditLine(screen_, kLayout, '/', back, utf8), "x");
  // A mark typed first is the text's own cell: the lead stays alone.
  test::ScriptedKeyboard mark(test::TypedCharacters(U"\u0301a") + Keys{keys::kEnter});
  EXPECT_EQ(EditLine(screen_, kLayout, '/', mark, utf8),
            "\xCC\x81"
            "a");
  EXPECT_EQ(screen_.At(1, 1).character, console::CellCharacter{'/'});
  EXPECT_EQ(screen_.At(1, 2).character, kBeyondCodePage + 0x301);
  EXPECT_EQ(screen_.At(1, 3).character, console::CellCharacter{'a'});
  EXPECT_EQ(screen_.State().column, 4);
}

// A character the text cannot hold, or one that does not fit, is refused
// with the bell: in an 8-bit document one code page 437 lacks (a typed
// look-alike is its code), in any document one beyond the room.
TEST_F(LinePromptTest, ACharacterRefusedRingsTheBell) {
  test::ScriptedKeyboard eightBit(test::TypedCharacters(U"a\u20AC\u03B2\u00C1b") +
                                  Keys{keys::kEnter});
  EXPECT_EQ(EditLine(screen_, kLayout, '/', eightBit),
            "a\xE1"
            "b");                        // β as the code of ß
  EXPECT_EQ(screen_.State().bells, 2u);  // € and Á
  // 56 columns taken, one left: a wide character does not fit, a narrow one does.
  const Keys full = Repeat(Key::Character('x'), 56) + test::TypedCharacters(U"\u4E2Dy") +
                    test::TypedCharacters(U"z");
  test::ScriptedKeyboard wide(full + Keys{keys::kEnter});
  EXPECT_EQ(EditLine(screen_, kLayout, '/', wide, document::Encoding::kUtf8),
            std::string(56, 'x') + "y");
  EXPECT_EQ(screen_.State().bells, 4u);
  // The text's bytes end at kMostSearchBytes, whatever columns are left.
  const Keys marks = test::TypedCharacters(U"a") + Repeat(Key::Unicode(0x301), 200);
  test::ScriptedKeyboard many(marks + Keys{keys::kEnter});
  const auto text = EditLine(screen_, kLayout, '/', many, document::Encoding::kUtf8);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->size(), 1 + 2 * ((document::kMostSearchBytes - 1) / 2));
}

TEST_F(LinePromptTest, TheCursorIsAsVisibleAfterwardsAsBefore) {
  screen_.MoveCursor(5, 5, /*visible=*/0);
  Edit(Typed("a") + Keys{keys::kEnter});
  EXPECT_FALSE(screen_.State().cursorVisible);
  screen_.MoveCursor(5, 5, /*visible=*/1);
  Edit(Typed("a") + Keys{keys::kEsc});
  EXPECT_TRUE(screen_.State().cursorVisible);
}

TEST_F(LinePromptTest, MessagesAreCutToTheColumnsAndShownAsGlyphs) {
  const PromptLayout narrow{
      .row = 3, .firstColumn = 11, .lastColumn = 20, .colors = {kYellow, kRed}};
  screen_.At(3, 21) = {'#', 0x47};
  ShowPromptMessage(screen_, narrow, "Not\f found: something long");
  EXPECT_EQ(Cells(3, 11, 11), "Not\f found#");
  ShowPromptMessage(screen_, narrow, "ok");
  EXPECT_EQ(Cells(3, 11, 10), "ok        ");
  EXPECT_EQ(screen_.At(3, 11).attribute, AttributeOf(kYellow, kRed));
  EXPECT_EQ(screen_.State().clears, 0u);
}

TEST_F(LinePromptTest, SavedCellsComeBackInTheirOwnColours) {
  // Code 0 in black on blue, letters in three colours, a blinking one.
  for (int c = 1; c <= 80; ++c) screen_.At(1, c) = {0, AttributeOf(kBlack, kBlue)};
  screen_.At(1, 3) = {'a', AttributeOf(kYellow, kCyan)};
  screen_.At(1, 4) = {'b', AttributeOf(kYellow, kCyan)};
  screen_.At(1, 5) = {'\x07', AttributeOf(kRed + kBlink, kWhite)};
  screen_.At(1, 59) = {'z', AttributeOf(kBrightWhite, kRed)};
  // A document title's characters beyond the code page, among codes.
  screen_.At(1, 20) = {kBeyondCodePage + 0x436, AttributeOf(kBrightWhite, kBlue)};
  screen_.At(1, 21) = {130, AttributeOf(kBrightWhite, kBlue)};
  screen_.At(1, 22) = {kBeyondCodePage + 0x4E2D, AttributeOf(kBrightWhite, kBlue)};
  const auto before = screen_.State().cells;
  const SavedCells saved(screen_, 1, 1, 59);
  Edit(Typed("overwritten") + Keys{keys::kEsc});
  ShowPromptMessage(screen_, kLayout, "and again");
  saved.Restore();
  EXPECT_TRUE(screen_.State().cells == before);
  EXPECT_EQ(screen_.State().bells, 0u);
}

}  // namespace
}  // namespace widgets
