// The key decoder: every sequence of the terminals in use, fed whole and byte
// by byte, and the waits for a lone Esc and for sequences cut short.
#include "console/keys.h"

#include <gtest/gtest.h>

namespace console {
namespace {

using enum ScanCode;

// Checks KeyDecoder from outside, through its public calls and the one-shot DecodeKeys, against a
// table of byte strings with the keys expected for each. The table runs twice, once whole and once
// byte by byte, so a new row is covered both ways. The later tests drive a decoder by hand with
// made-up times: Feed hands over bytes at one moment, Next asks for a key at the same or a later
// one, and no real clock is involved. Times within a test only go forward.
Key K(ScanCode code) {
  return Key::Extended(code);
}
// Takes an int so that code page 437 codes from 128 on can be written as plain numbers, as in
// C(201); the cast keeps only the low eight bits.
Key C(int code) {
  return Key::Character(static_cast<uint8_t>(code));
}
// For characters with no exact code page 437 glyph; char32_t has room for those above 0xFFFF, such
// as U(0x1F600).
Key U(char32_t character) {
  return Key::Unicode(character);
}
// A std::string, so that + joins it to literals. Writing the byte inside a longer literal would go
// wrong before a hex digit: "\x1bd" is one oversized escape, not Esc and d. It stands above kCases
// because globals of one file are initialised in order, and the table is built from it.
const std::string ESC = "\x1b";

// One table row: `what` only labels a failure, and an empty `keys` means the bytes must give no
// key at all.
struct Case {
  const char* what;
  std::string bytes;
  std::vector<Key> keys;
};

// Makes a byte string readable in failure messages.
std::string Printable(const std::string& bytes) {
  std::string out;
  // The bytes are taken as unsigned because a plain char from 128 on may be negative, which would
  // miss the range test and index the digit string out of bounds.
  for (unsigned char b : bytes) {
    if (b == 0x1b) {
      out += "ESC";
    } else if (b < 32 || b >= 127) {
      // The high half of the byte picks the first digit and the low half the second: 0xE2 gives 14
      // and 2, so \xe2. The std::string in the middle makes each + a string join instead of
      // pointer arithmetic.
      out += "\\x" + std::string(1, "0123456789abcdef"[b >> 4]) + "0123456789abcdef"[b & 15];
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

// Sums such as kAltQ + 9 count along a row of the PC keyboard, whose scan codes are consecutive:
// from Q at 0, P is 9; from A, L is 8; from backslash, Z is 1 and M is 7. Function keys count the
// same way, so kAltF1 + 9 is Alt+F10. Many rows for dropped input end in an ordinary letter, which
// must come out alone: that shows both that the sequence left nothing behind and that it did not
// swallow what followed.
const std::vector<Case> kCases = {
    // Cursor keys: xterm normal and application mode, tmux, screen, rxvt, Linux console.
    {"up", ESC + "[A", {K(kUp)}},
    {"down", ESC + "[B", {K(kDown)}},
    {"right", ESC + "[C", {K(kRight)}},
    {"left", ESC + "[D", {K(kLeft)}},
    {"up (application)", ESC + "OA", {K(kUp)}},
    {"down (application)", ESC + "OB", {K(kDown)}},
    {"right (application)", ESC + "OC", {K(kRight)}},
    {"left (application)", ESC + "OD", {K(kLeft)}},
    // Every common form of Home and End.
    {"home xterm", ESC + "[H", {K(kHome)}},
    {"end xterm", ESC + "[F", {K(kEnd)}},
    {"home application", ESC + "OH", {K(kHome)}},
    {"end application", ESC + "OF", {K(kEnd)}},
    {"home tmux/linux", ESC + "[1~", {K(kHome)}},
    {"end tmux/linux", ESC + "[4~", {K(kEnd)}},
    {"home rxvt", ESC + "[7~", {K(kHome)}},
    {"end rxvt", ESC + "[8~", {K(kEnd)}},
    {"insert", ESC + "[2~", {K(kIns)}},
    {"delete", ESC + "[3~", {K(kDel)}},
    {"page up", ESC + "[5~", {K(kPgUp)}},
    {"page down", ESC + "[6~", {K(kPgDn)}},
    // Function keys.
    {"F1-F4 xterm",
     ESC + "OP" + ESC + "OQ" + ESC + "OR" + ESC + "OS",
     {K(kF1), K(kF2), K(kF3), K(kF4)}},
    {"F1-F5 linux",
     ESC + "[[A" + ESC + "[[B" + ESC + "[[C" + ESC + "[[D" + ESC + "[[E",
     {K(kF1), K(kF2), K(kF3), K(kF4), K(kF5)}},
    {"F1-F4 rxvt",
     ESC + "[11~" + ESC + "[12~" + ESC + "[13~" + ESC + "[14~",
     {K(kF1), K(kF2), K(kF3), K(kF4)}},
    {"F5", ESC + "[15~", {K(kF5)}},
    {"F6-F10",
     ESC + "[17~" + ESC + "[18~" + ESC + "[19~" + ESC + "[20~" + ESC + "[21~",
     {K(kF6), K(kF7), K(kF8), K(kF9), K(kF10)}},
    {"F11", ESC + "[23~", {K(kF11)}},
    {"F12", ESC + "[24~", {K(kF12)}},
    {"shift-tab", ESC + "[Z", {K(kShiftTab)}},
    // xterm's modifiers: 1 + Shift 1 + Alt 2 + Ctrl 4, to the PC's codes.
    {"ctrl-up", ESC + "[1;5A", {K(kCtrlUp)}},
    {"ctrl-down", ESC + "[1;5B", {K(kCtrlDown)}},
    {"ctrl-right", ESC + "[1;5C", {K(kCtrlRight)}},
    {"ctrl-left", ESC + "[1;5D", {K(kCtrlLeft)}},
    {"alt-left", ESC + "[1;3D", {K(kAltLeft)}},
    {"alt-up", ESC + "[1;3A", {K(kAltUp)}},
    {"shift-right is right", ESC + "[1;2C", {K(kRight)}},
    {"ctrl-home", ESC + "[1;5H", {K(kCtrlHome)}},
    {"ctrl-end", ESC + "[1;5F", {K(kCtrlEnd)}},
    {"alt-end", ESC + "[1;3F", {K(kAltEnd)}},
    {"ctrl-page-up", ESC + "[5;5~", {K(kCtrlPgUp)}},
    {"ctrl-page-down", ESC + "[6;5~", {K(kCtrlPgDn)}},
    {"ctrl-delete", ESC + "[3;5~", {K(kCtrlDel)}},
    {"alt-insert", ESC + "[2;3~", {K(kAltIns)}},
    {"shift-F1", ESC + "[1;2P", {K(kShiftF1)}},
    {"ctrl-F2", ESC + "[1;5Q", {K(kCtrlF1 + 1)}},
    {"ctrl-F3", ESC + "[1;5R", {K(kCtrlF1 + 2)}},
    {"alt-F4", ESC + "[1;3S", {K(kAltF1 + 3)}},
    {"shift-F5", ESC + "[15;2~", {K(kShiftF1 + 4)}},
    {"alt-F10", ESC + "[21;3~", {K(kAltF1 + 9)}},
    {"shift-F11", ESC + "[23;2~", {K(kShiftF11)}},
    {"ctrl-F12", ESC + "[24;5~", {K(kCtrlF12)}},
    {"alt-F12", ESC + "[24;3~", {K(kAltF12)}},
    {"ctrl-shift-left is ctrl-left", ESC + "[1;6D", {K(kCtrlLeft)}},
    {"meta counts as alt", ESC + "[1;9A", {K(kAltUp)}},
    {"ctrl-alt-up: none on the PC", ESC + "[1;7A", {}},
    {"alt-keypad-5: none on the PC", ESC + "[1;3E", {}},
    {"shift-F1 with modifier after O", ESC + "O2P", {K(kShiftF1)}},
    {"ctrl-shift-tab", ESC + "[1;6Z", {K(kCtrlTab)}},
    // rxvt's own modifier forms.
    {"rxvt shift-up", ESC + "[a", {K(kUp)}},
    {"rxvt ctrl-up", ESC + "Oa", {K(kCtrlUp)}},
    {"rxvt ctrl-left", ESC + "Od", {K(kCtrlLeft)}},
    {"rxvt shift-insert", ESC + "[2$", {K(kIns)}},
    {"rxvt ctrl-insert", ESC + "[2^", {K(kCtrlIns)}},
    {"rxvt ctrl-page-up", ESC + "[5^", {K(kCtrlPgUp)}},
    {"rxvt ctrl-end", ESC + "[8^", {K(kCtrlEnd)}},
    {"rxvt ctrl-F1", ESC + "[11^", {K(kCtrlF1)}},
    {"rxvt shift-F12", ESC + "[24$", {K(kShiftF12)}},
    {"rxvt ctrl-shift-delete", ESC + "[3@", {K(kCtrlDel)}},
    {"rxvt shift form then a letter", ESC + "[2$a", {K(kIns), C('a')}},
    {"rxvt alt-up (Esc before the sequence)", ESC + ESC + "[A", {K(kAltUp)}},
    {"keypad 5", ESC + "[E" + ESC + "[G" + ESC + "OE", {K(kCenter), K(kCenter), K(kCenter)}},
    // Alt with a character: the PC's Alt scan codes.
    {"alt-d", ESC + "d", {K(kAltD)}},
    {"alt-shift-d", ESC + "D", {K(kAltD)}},
    {"alt-q alt-p alt-a alt-l alt-z alt-m",
     ESC + "q" + ESC + "p" + ESC + "a" + ESC + "l" + ESC + "z" + ESC + "m",
     {K(kAltQ), K(kAltQ + 9), K(kAltA), K(kAltA + 8), K(kAltZ), K(kAltBackslash + 7)}},
    {"alt-1 alt-0 alt-minus alt-equals",
     ESC + "1" + ESC + "0" + ESC + "-" + ESC + "=",
     {K(kAlt1), K(kAlt1 + 9), K(kAlt1 + 10), K(kAlt1 + 11)}},
    {"alt-backspace alt-enter alt-tab",
     ESC + "\x7f" + ESC + "\r" + ESC + "\t",
     {K(kAltBackspace), K(kAltEnter), K(kAltTab)}},
    {"alt-space types a blank", ESC + " ", {C(' ')}},
    {"alt-ctrl-d: none on the PC", ESC + "\x04" + "x", {C('x')}},
    {"alt-semicolon alt-slash", ESC + ";" + ESC + "/", {K(kAltA + 9), K(kAltBackslash + 10)}},
    // Plain characters and control codes.
    {"letters and digits", "aZ9", {C('a'), C('Z'), C('9')}},
    {"enter", "\r", {C(13)}},
    {"tab", "\t", {C(9)}},
    {"ctrl-c ctrl-z ctrl-backslash", "\x03\x1a\x1c", {C(3), C(26), C(28)}},
    {"backspace 127 is 8", "\x7f", {C(8)}},
    {"backspace 8", "\b", {C(8)}},
    {"ctrl-space is ctrl-2", std::string(1, '\0'), {K(kCtrl2)}},
    // UTF-8 to code page 437, or beyond it.
    {"e acute", "\xc3\xa9", {C(130)}},
    {"box corner", "\xe2\x95\x94", {C(201)}},
    {"euro sign", "x\xe2\x82\xacy", {C('x'), U(0x20AC), C('y')}},
    {"a capital A acute and s caron", "\xc3\x81\xc5\xa1", {U(0xC1), U(0x161)}},
    {"beta, not the sharp s it looks like", "\xce\xb2", {U(0x3B2)}},
    {"a CJK character and an emoji", "\xe4\xb8\xad\xf0\x9f\x98\x80", {U(0x4E2D), U(0x1F600)}},
    {"a combining acute", "e\xcc\x81", {C('e'), U(0x301)}},
    {"a C1 control code", "\xc2\x85z", {C('z')}},
    {"overlong", "\xc0\x80z", {C('z')}},
    {"stray continuation", "\x80z", {C('z')}},
    {"lead broken off by a letter", "\xc3z", {C('z')}},
    {"surrogate", "\xed\xa0\x80z", {C('z')}},
    {"no-break space", "\xc2\xa0", {C(255)}},
    // Unknown and broken sequences go whole.
    {"unknown tilde key", ESC + "[99~x", {C('x')}},
    {"device attributes answer", ESC + "[?1;2cx", {C('x')}},
    {"mouse report", ESC + "[<0;10;5Mx", {C('x')}},
    {"paste start", ESC + "[200~x", {C('x')}},
    {"too many parameters", ESC + "[2;3;4~x", {C('x')}},
    {"unknown after O", ESC + "Ozx", {C('x')}},
    {"broken off by a control code", ESC + "[1;\x03", {C(3)}},
    {"broken off by Esc", ESC + "[1;" + ESC + "[B", {K(kDown)}},
    {"sequence then a letter", ESC + "[1;5Ax", {K(kCtrlUp), C('x')}},
    {"unknown letter final", ESC + "[5A", {}},
    {"cursor report not at row 1", ESC + "[24;1R", {}},
    // Application keypad.
    {"keypad 0 and enter", ESC + "Op" + ESC + "OM", {C('0'), C(13)}},
    // Characters with modifiers in the CSI u and modifyOtherKeys forms.
    {"csi-u alt-d", ESC + "[100;3u", {K(kAltD)}},
    {"csi-u ctrl-a", ESC + "[97;5u", {C(1)}},
    {"csi-u plain e acute", ESC + "[233u", {C(130)}},
    {"csi-u plain euro sign", ESC + "[8364u", {U(0x20AC)}},
    {"modifyOtherKeys ctrl-d", ESC + "[27;5;100~", {C(4)}},
    {"modifyOtherKeys ctrl-alt: none", ESC + "[27;7;100~x", {C('x')}},
};

TEST(KeyDecoderTest, EverySequenceWhole) {
  // DecodeKeys treats the end of the bytes as final, so no row here depends on the wait.
  for (const Case& c : kCases)
    EXPECT_EQ(DecodeKeys(c.bytes), c.keys) << c.what << ": " << Printable(c.bytes);
}

// Bytes arriving one at a time, a millisecond apart, give the same keys: no
// key comes out early and nothing is lost between reads.
TEST(KeyDecoderTest, EverySequenceByteByByte) {
  for (const Case& c : kCases) {
    // A fresh decoder for each row, so that bytes left over from one cannot change the next.
    KeyDecoder decoder;
    std::vector<Key> keys;
    Millis now = 1000;
    for (char b : c.bytes) {
      // The view points at the loop variable, which is gone after this turn; the decoder keeps
      // held bytes in its own string. Draining Next after each byte is what would expose a key
      // given too early, such as an Esc before its [A.
      decoder.Feed(std::string_view(&b, 1), now);
      while (auto key = decoder.Next(now)) keys.push_back(*key);
      // One millisecond between bytes is far below kEscapeWait, so no sequence is taken as cut
      // short midway.
      ++now;
    }
    // `now` is already one past the last byte, so this lands 41 ms after it and settles whatever
    // is still waiting. For three bytes sent at 1000 to 1002, the last call is at 1043.
    now += kEscapeWait;
    while (auto key = decoder.Next(now)) keys.push_back(*key);
    EXPECT_EQ(keys, c.keys) << c.what << ": " << Printable(c.bytes);
    // Equal keys alone would not show bytes stuck in the buffer, so that is checked separately.
    EXPECT_FALSE(decoder.Holding()) << c.what;
  }
}

// Pins the edge of the wait: for an Esc at 100, nothing comes at 139 and the key comes at exactly
// 140, the time Deadline names. A caller that sleeps until the deadline therefore gets its key on
// the first call.
TEST(KeyDecoderTest, LoneEscapeComesAfterTheWait) {
  KeyDecoder decoder;
  decoder.Feed(ESC, 100);
  EXPECT_EQ(decoder.Next(100), std::nullopt);
  EXPECT_EQ(decoder.Deadline(), std::optional<Millis>(100 + kEscapeWait));
  EXPECT_EQ(decoder.Next(100 + kEscapeWait - 1), std::nullopt);
  EXPECT_EQ(decoder.Next(100 + kEscapeWait), std::optional<Key>(C(27)));
  EXPECT_EQ(decoder.Deadline(), std::nullopt);
  // Caps the constant itself: a longer wait would make the Esc key feel slow.
  EXPECT_LE(kEscapeWait, 50);
}

// The rest arrives 30 ms after the Esc, so the fixed times here assume a kEscapeWait above 30. The
// early Next must not use up the Esc.
TEST(KeyDecoderTest, EscapeFollowedWithinTheWaitIsASequence) {
  KeyDecoder decoder;
  decoder.Feed(ESC, 100);
  EXPECT_EQ(decoder.Next(120), std::nullopt);
  decoder.Feed("[A", 130);
  EXPECT_EQ(decoder.Next(130), std::optional<Key>(K(kUp)));
  // Long after the wait, no spare Esc may turn up: it was consumed as part of the key.
  EXPECT_EQ(decoder.Next(500), std::nullopt);
}

// The same two bytes give Alt+D when they come together, as the table has it; here the Esc has
// already been handed out before the d arrives.
TEST(KeyDecoderTest, EscapeThenALetterAfterTheWaitAreTwoKeys) {
  KeyDecoder decoder;
  decoder.Feed(ESC, 100);
  EXPECT_EQ(decoder.Next(100 + kEscapeWait), std::optional<Key>(C(27)));
  decoder.Feed("d", 200);
  EXPECT_EQ(decoder.Next(200), std::optional<Key>(C('d')));
}

TEST(KeyDecoderTest, EscapePressedTwiceGivesTwoEscapes) {
  KeyDecoder decoder;
  decoder.Feed(ESC + ESC, 100);
  EXPECT_EQ(decoder.Next(100), std::nullopt);  // it could still be Alt with a sequence
  EXPECT_EQ(decoder.Next(100 + kEscapeWait), std::optional<Key>(C(27)));
  // The second Esc comes at the same moment as the first, without a wait of its own, since both
  // bytes arrived at 100.
  EXPECT_EQ(decoder.Next(100 + kEscapeWait), std::optional<Key>(C(27)));
}

// ESC [ opens most cursor and function key sequences but is also what Alt+[ sends, so only the
// wait can tell them apart. On the keyboard row that starts at Q, the bracket follows P, hence
// kAltQ + 10.
TEST(KeyDecoderTest, EscapeAndBracketAloneAreAltBracket) {
  KeyDecoder decoder;
  decoder.Feed(ESC + "[", 0);
  EXPECT_EQ(decoder.Next(kEscapeWait - 1), std::nullopt);
  EXPECT_EQ(decoder.Next(kEscapeWait), std::optional<Key>(K(kAltQ + 10)));
}

TEST(KeyDecoderTest, SequencesCutShortAreDroppedAfterTheWait) {
  // The last entry is the first two of a box corner's three UTF-8 bytes; its explicit std::string
  // is needed because a braced list in a range-for must have one element type.
  for (std::string partial :
       {ESC + "[1;5", ESC + "[[", ESC + "O2", ESC + ESC + "[1", std::string("\xe2\x95")}) {
    KeyDecoder decoder;
    decoder.Feed(partial, 0);
    EXPECT_EQ(decoder.Next(1), std::nullopt) << Printable(partial);
    // No key comes out, yet this call matters: it is the one that drops the held bytes, which the
    // Holding check then confirms.
    EXPECT_EQ(decoder.Next(kEscapeWait), std::nullopt) << Printable(partial);
    EXPECT_FALSE(decoder.Holding()) << Printable(partial);
    decoder.Feed("x", 100);
    EXPECT_EQ(decoder.Next(100), std::optional<Key>(C('x'))) << Printable(partial);
  }
}

// A sequence longer than any key's is dropped whole, however the terminal's
// bytes are split between reads; what comes after the wait is read afresh.
TEST(KeyDecoderTest, ATooLongSequenceIsDroppedWholeWhereverItIsSplit) {
  for (std::string start : {ESC + "[", ESC + "O", ESC + ESC + "["}) {
    // Both strings pass 40 bytes before their final byte. In the second, the $ that ends an rxvt
    // Shift key in the table must not end the sequence: the 5, ?, blank and ) after it still
    // belong to it, up to the closing ].
    for (const std::string& sequence :
         {start + std::string(38, '1') + "89~", start + std::string(38, '5') + "$5? )]"}) {
      // The cuts fall right after the start, among the digits, three bytes before the end and just
      // before the final byte. The last is the hardest: all but one byte may already be thrown
      // away, and that byte must still be recognised as the end.
      for (size_t split : {size_t{3}, size_t{20}, sequence.size() - 3, sequence.size() - 1}) {
        KeyDecoder decoder;
        decoder.Feed(sequence.substr(0, split), 0);
        // Asking between the two halves makes the decoder deal with the first before it has seen
        // the second.
        EXPECT_EQ(decoder.Next(1), std::nullopt);
        decoder.Feed(sequence.substr(split), 2);
        // The letter a could itself end a control sequence, so a decoder that missed the true end
        // would swallow it.
        decoder.Feed("a", 3);
        EXPECT_EQ(decoder.Next(3), std::optional<Key>(C('a'))) << Printable(sequence) << split;
        EXPECT_FALSE(decoder.Holding());
      }
      EXPECT_EQ(DecodeKeys(sequence + "a"), std::vector<Key>{C('a')}) << Printable(sequence);
    }
    // Parameter bytes after an intermediate one belong to the broken sequence too.
    EXPECT_EQ(DecodeKeys(start + "5.55~a"), std::vector<Key>{C('a')}) << Printable(start);
    // Cut short and never finished: a key typed after the wait is a key.
    KeyDecoder decoder;
    // Nothing calls Next between 1 and 500, so the long silence has to be recognised from the
    // times alone; otherwise the b would be taken as the final byte of the unfinished sequence.
    decoder.Feed(start + std::string(40, '1'), 0);
    EXPECT_EQ(decoder.Next(1), std::nullopt);
    decoder.Feed("b", 500);
    EXPECT_EQ(decoder.Next(500), std::optional<Key>(C('b'))) << Printable(start);
  }
}

// A report for row 1, column 5 has the same bytes as Ctrl+F3, ESC [1;5R, so only the count of
// expected reports separates them. The first is swallowed and uses up the count; the second is a
// key again.
TEST(KeyDecoderTest, ALateCursorReportIsNotAKey) {
  KeyDecoder decoder;
  decoder.ExpectCursorReport();
  decoder.Feed(ESC + "[1;5R" + "a" + ESC + "[1;5R", 0);
  EXPECT_EQ(decoder.Next(0), std::optional<Key>(C('a')));
  EXPECT_EQ(decoder.Next(0), std::optional<Key>(K(kCtrlF1 + 2)));  // only one report was expected
}

TEST(KeyDecoderTest, ClearForgetsKeysTypedAhead) {
  KeyDecoder decoder;
  // Leaves two kinds of leftovers after the a is read: whole keys not yet handed out, b and c, and
  // a half-finished sequence.
  decoder.Feed("abc" + ESC + "[", 0);
  EXPECT_EQ(decoder.Next(0), std::optional<Key>(C('a')));
  decoder.Clear();
  EXPECT_FALSE(decoder.Holding());
  // By this time an ESC [ that survived Clear would have come out as Alt+[.
  EXPECT_EQ(decoder.Next(1000), std::nullopt);
  decoder.Feed("z", 1000);
  EXPECT_EQ(decoder.Next(1000), std::optional<Key>(C('z')));
}

TEST(KeyDecoderTest, APasteOfManyEscapesIsManyEscapes) {
  std::vector<Key> keys = DecodeKeys(std::string(100000, '\x1b') + "[A");
  // Stops the test on a wrong count, since front and back on an empty vector are undefined. The
  // sum is 99,998 single Escs plus one Alt+Up.
  ASSERT_EQ(keys.size(), 99999u);  // the last two Esc bytes and [A are Alt+Up
  EXPECT_EQ(keys.front(), C(27));
  EXPECT_EQ(keys.back(), K(kAltUp));
}

TEST(KeyDecoderTest, EightBitTerminalSendsLatin1) {
  // Each byte stands alone here: E9 is e acute, A0 the no-break space, 80 a control code that is
  // dropped, and C1 a capital A acute, which code page 437 lacks. Read as UTF-8, E9 would instead
  // open a three-byte character and take A0 as its second byte.
  EXPECT_EQ(DecodeKeys("\xe9\xa0x\x80\xc1", /*utf8=*/false),
            (std::vector<Key>{C(130), C(255), C('x'), U(0xC1)}));
}

}  // namespace
}  // namespace console
