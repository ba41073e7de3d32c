// The key decoder: every sequence of the terminals in use, fed whole and byte
// by byte, and the waits for a lone Esc and for sequences cut short.
#include "console/keys.h"

#include <gtest/gtest.h>

namespace console {
namespace {

Text K(int scanCode) {
  return Text{'\0', static_cast<char>(scanCode)};
}
Text C(int code) {
  return Text(1, static_cast<char>(code));
}
const std::string ESC = "\x1b";

struct Case {
  const char* what;
  std::string bytes;
  std::vector<Text> keys;
};

std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    if (b == 0x1b) {
      out += "ESC";
    } else if (b < 32 || b >= 127) {
      out += "\\x" + std::string(1, "0123456789abcdef"[b >> 4]) + "0123456789abcdef"[b & 15];
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

const std::vector<Case> kCases = {
    // Cursor keys: xterm normal and application mode, tmux, screen, rxvt, Linux console.
    {"up", ESC + "[A", {K(72)}},
    {"down", ESC + "[B", {K(80)}},
    {"right", ESC + "[C", {K(77)}},
    {"left", ESC + "[D", {K(75)}},
    {"up (application)", ESC + "OA", {K(72)}},
    {"down (application)", ESC + "OB", {K(80)}},
    {"right (application)", ESC + "OC", {K(77)}},
    {"left (application)", ESC + "OD", {K(75)}},
    // Every common form of Home and End.
    {"home xterm", ESC + "[H", {K(71)}},
    {"end xterm", ESC + "[F", {K(79)}},
    {"home application", ESC + "OH", {K(71)}},
    {"end application", ESC + "OF", {K(79)}},
    {"home tmux/linux", ESC + "[1~", {K(71)}},
    {"end tmux/linux", ESC + "[4~", {K(79)}},
    {"home rxvt", ESC + "[7~", {K(71)}},
    {"end rxvt", ESC + "[8~", {K(79)}},
    {"insert", ESC + "[2~", {K(82)}},
    {"delete", ESC + "[3~", {K(83)}},
    {"page up", ESC + "[5~", {K(73)}},
    {"page down", ESC + "[6~", {K(81)}},
    // Function keys.
    {"F1-F4 xterm",
     ESC + "OP" + ESC + "OQ" + ESC + "OR" + ESC + "OS",
     {K(59), K(60), K(61), K(62)}},
    {"F1-F5 linux",
     ESC + "[[A" + ESC + "[[B" + ESC + "[[C" + ESC + "[[D" + ESC + "[[E",
     {K(59), K(60), K(61), K(62), K(63)}},
    {"F1-F4 rxvt",
     ESC + "[11~" + ESC + "[12~" + ESC + "[13~" + ESC + "[14~",
     {K(59), K(60), K(61), K(62)}},
    {"F5", ESC + "[15~", {K(63)}},
    {"F6-F10",
     ESC + "[17~" + ESC + "[18~" + ESC + "[19~" + ESC + "[20~" + ESC + "[21~",
     {K(64), K(65), K(66), K(67), K(68)}},
    {"F11", ESC + "[23~", {K(133)}},
    {"F12", ESC + "[24~", {K(134)}},
    {"shift-tab", ESC + "[Z", {K(15)}},
    // xterm's modifiers: 1 + Shift 1 + Alt 2 + Ctrl 4, to the PC's codes.
    {"ctrl-up", ESC + "[1;5A", {K(141)}},
    {"ctrl-down", ESC + "[1;5B", {K(145)}},
    {"ctrl-right", ESC + "[1;5C", {K(116)}},
    {"ctrl-left", ESC + "[1;5D", {K(115)}},
    {"alt-left", ESC + "[1;3D", {K(155)}},
    {"alt-up", ESC + "[1;3A", {K(152)}},
    {"shift-right is right", ESC + "[1;2C", {K(77)}},
    {"ctrl-home", ESC + "[1;5H", {K(119)}},
    {"ctrl-end", ESC + "[1;5F", {K(117)}},
    {"alt-end", ESC + "[1;3F", {K(159)}},
    {"ctrl-page-up", ESC + "[5;5~", {K(132)}},
    {"ctrl-page-down", ESC + "[6;5~", {K(118)}},
    {"ctrl-delete", ESC + "[3;5~", {K(147)}},
    {"alt-insert", ESC + "[2;3~", {K(162)}},
    {"shift-F1", ESC + "[1;2P", {K(84)}},
    {"ctrl-F2", ESC + "[1;5Q", {K(95)}},
    {"ctrl-F3", ESC + "[1;5R", {K(96)}},
    {"alt-F4", ESC + "[1;3S", {K(107)}},
    {"shift-F5", ESC + "[15;2~", {K(88)}},
    {"alt-F10", ESC + "[21;3~", {K(113)}},
    {"shift-F11", ESC + "[23;2~", {K(135)}},
    {"ctrl-F12", ESC + "[24;5~", {K(138)}},
    {"alt-F12", ESC + "[24;3~", {K(140)}},
    {"ctrl-shift-left is ctrl-left", ESC + "[1;6D", {K(115)}},
    {"meta counts as alt", ESC + "[1;9A", {K(152)}},
    {"ctrl-alt-up: none on the PC", ESC + "[1;7A", {}},
    {"alt-keypad-5: none on the PC", ESC + "[1;3E", {}},
    {"shift-F1 with modifier after O", ESC + "O2P", {K(84)}},
    {"ctrl-shift-tab", ESC + "[1;6Z", {K(148)}},
    // rxvt's own modifier forms.
    {"rxvt shift-up", ESC + "[a", {K(72)}},
    {"rxvt ctrl-up", ESC + "Oa", {K(141)}},
    {"rxvt ctrl-left", ESC + "Od", {K(115)}},
    {"rxvt shift-insert", ESC + "[2$", {K(82)}},
    {"rxvt ctrl-insert", ESC + "[2^", {K(146)}},
    {"rxvt ctrl-page-up", ESC + "[5^", {K(132)}},
    {"rxvt ctrl-end", ESC + "[8^", {K(117)}},
    {"rxvt ctrl-F1", ESC + "[11^", {K(94)}},
    {"rxvt shift-F12", ESC + "[24$", {K(136)}},
    {"rxvt ctrl-shift-delete", ESC + "[3@", {K(147)}},
    {"rxvt shift form then a letter", ESC + "[2$a", {K(82), C('a')}},
    {"rxvt alt-up (Esc before the sequence)", ESC + ESC + "[A", {K(152)}},
    {"keypad 5", ESC + "[E" + ESC + "[G" + ESC + "OE", {K(76), K(76), K(76)}},
    // Alt with a character: the PC's Alt scan codes.
    {"alt-d", ESC + "d", {K(32)}},
    {"alt-shift-d", ESC + "D", {K(32)}},
    {"alt-q alt-p alt-a alt-l alt-z alt-m",
     ESC + "q" + ESC + "p" + ESC + "a" + ESC + "l" + ESC + "z" + ESC + "m",
     {K(16), K(25), K(30), K(38), K(44), K(50)}},
    {"alt-1 alt-0 alt-minus alt-equals",
     ESC + "1" + ESC + "0" + ESC + "-" + ESC + "=",
     {K(120), K(129), K(130), K(131)}},
    {"alt-backspace alt-enter alt-tab",
     ESC + "\x7f" + ESC + "\r" + ESC + "\t",
     {K(14), K(28), K(165)}},
    {"alt-space types a blank", ESC + " ", {C(' ')}},
    {"alt-ctrl-d: none on the PC", ESC + "\x04" + "x", {C('x')}},
    {"alt-semicolon alt-slash", ESC + ";" + ESC + "/", {K(39), K(53)}},
    // Plain characters and control codes.
    {"letters and digits", "aZ9", {C('a'), C('Z'), C('9')}},
    {"enter", "\r", {C(13)}},
    {"tab", "\t", {C(9)}},
    {"ctrl-c ctrl-z ctrl-backslash", "\x03\x1a\x1c", {C(3), C(26), C(28)}},
    {"backspace 127 is 8", "\x7f", {C(8)}},
    {"backspace 8", "\b", {C(8)}},
    {"ctrl-space is ctrl-2", std::string(1, '\0'), {K(3)}},
    // UTF-8 to code page 437.
    {"e acute", "\xc3\xa9", {C(130)}},
    {"box corner", "\xe2\x95\x94", {C(201)}},
    {"no code page character", "x\xe2\x82\xacy", {C('x'), C('y')}},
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
    {"broken off by Esc", ESC + "[1;" + ESC + "[B", {K(80)}},
    {"sequence then a letter", ESC + "[1;5Ax", {K(141), C('x')}},
    {"unknown letter final", ESC + "[5A", {}},
    {"cursor report not at row 1", ESC + "[24;1R", {}},
    // Application keypad.
    {"keypad 0 and enter", ESC + "Op" + ESC + "OM", {C('0'), C(13)}},
    // Characters with modifiers in the CSI u and modifyOtherKeys forms.
    {"csi-u alt-d", ESC + "[100;3u", {K(32)}},
    {"csi-u ctrl-a", ESC + "[97;5u", {C(1)}},
    {"csi-u plain e acute", ESC + "[233u", {C(130)}},
    {"modifyOtherKeys ctrl-d", ESC + "[27;5;100~", {C(4)}},
    {"modifyOtherKeys ctrl-alt: none", ESC + "[27;7;100~x", {C('x')}},
};

TEST(KeyDecoderTest, EverySequenceWhole) {
  for (const Case& c : kCases)
    EXPECT_EQ(DecodeKeys(c.bytes), c.keys) << c.what << ": " << Printable(c.bytes);
}

// Bytes arriving one at a time, a millisecond apart, give the same keys: no
// key comes out early and nothing is lost between reads.
TEST(KeyDecoderTest, EverySequenceByteByByte) {
  for (const Case& c : kCases) {
    KeyDecoder decoder;
    std::vector<Text> keys;
    Millis now = 1000;
    for (char b : c.bytes) {
      decoder.Feed(std::string_view(&b, 1), now);
      while (auto key = decoder.Next(now)) keys.push_back(*key);
      ++now;
    }
    now += kEscapeWait;
    while (auto key = decoder.Next(now)) keys.push_back(*key);
    EXPECT_EQ(keys, c.keys) << c.what << ": " << Printable(c.bytes);
    EXPECT_FALSE(decoder.Holding()) << c.what;
  }
}

TEST(KeyDecoderTest, LoneEscapeComesAfterTheWait) {
  KeyDecoder decoder;
  decoder.Feed(ESC, 100);
  EXPECT_EQ(decoder.Next(100), std::nullopt);
  EXPECT_EQ(decoder.Deadline(), std::optional<Millis>(100 + kEscapeWait));
  EXPECT_EQ(decoder.Next(100 + kEscapeWait - 1), std::nullopt);
  EXPECT_EQ(decoder.Next(100 + kEscapeWait), std::optional<Text>(C(27)));
  EXPECT_EQ(decoder.Deadline(), std::nullopt);
  EXPECT_LE(kEscapeWait, 50);
}

TEST(KeyDecoderTest, EscapeFollowedWithinTheWaitIsASequence) {
  KeyDecoder decoder;
  decoder.Feed(ESC, 100);
  EXPECT_EQ(decoder.Next(120), std::nullopt);
  decoder.Feed("[A", 130);
  EXPECT_EQ(decoder.Next(130), std::optional<Text>(K(72)));
  EXPECT_EQ(decoder.Next(500), std::nullopt);
}

TEST(KeyDecoderTest, EscapeThenALetterAfterTheWaitAreTwoKeys) {
  KeyDecoder decoder;
  decoder.Feed(ESC, 100);
  EXPECT_EQ(decoder.Next(100 + kEscapeWait), std::optional<Text>(C(27)));
  decoder.Feed("d", 200);
  EXPECT_EQ(decoder.Next(200), std::optional<Text>(C('d')));
}

TEST(KeyDecoderTest, EscapePressedTwiceGivesTwoEscapes) {
  KeyDecoder decoder;
  decoder.Feed(ESC + ESC, 100);
  EXPECT_EQ(decoder.Next(100), std::nullopt);  // it could still be Alt with a sequence
  EXPECT_EQ(decoder.Next(100 + kEscapeWait), std::optional<Text>(C(27)));
  EXPECT_EQ(decoder.Next(100 + kEscapeWait), std::optional<Text>(C(27)));
}

TEST(KeyDecoderTest, EscapeAndBracketAloneAreAltBracket) {
  KeyDecoder decoder;
  decoder.Feed(ESC + "[", 0);
  EXPECT_EQ(decoder.Next(kEscapeWait - 1), std::nullopt);
  EXPECT_EQ(decoder.Next(kEscapeWait), std::optional<Text>(K(26)));
}

TEST(KeyDecoderTest, SequencesCutShortAreDroppedAfterTheWait) {
  for (std::string partial :
       {ESC + "[1;5", ESC + "[[", ESC + "O2", ESC + ESC + "[1", std::string("\xe2\x95")}) {
    KeyDecoder decoder;
    decoder.Feed(partial, 0);
    EXPECT_EQ(decoder.Next(1), std::nullopt) << Printable(partial);
    EXPECT_EQ(decoder.Next(kEscapeWait), std::nullopt) << Printable(partial);
    EXPECT_FALSE(decoder.Holding()) << Printable(partial);
    decoder.Feed("x", 100);
    EXPECT_EQ(decoder.Next(100), std::optional<Text>(C('x'))) << Printable(partial);
  }
}

// A sequence longer than any key's is dropped whole, however the terminal's
// bytes are split between reads; what comes after the wait is read afresh.
TEST(KeyDecoderTest, ATooLongSequenceIsDroppedWholeWhereverItIsSplit) {
  for (std::string start : {ESC + "[", ESC + "O", ESC + ESC + "["}) {
    for (const std::string& sequence :
         {start + std::string(38, '1') + "89~", start + std::string(38, '5') + "$5? )]"}) {
      for (size_t split : {size_t{3}, size_t{20}, sequence.size() - 3, sequence.size() - 1}) {
        KeyDecoder decoder;
        decoder.Feed(sequence.substr(0, split), 0);
        EXPECT_EQ(decoder.Next(1), std::nullopt);
        decoder.Feed(sequence.substr(split), 2);
        decoder.Feed("a", 3);
        EXPECT_EQ(decoder.Next(3), std::optional<Text>(C('a'))) << Printable(sequence) << split;
        EXPECT_FALSE(decoder.Holding());
      }
      EXPECT_EQ(DecodeKeys(sequence + "a"), std::vector<Text>{C('a')}) << Printable(sequence);
    }
    // Parameter bytes after an intermediate one belong to the broken sequence too.
    EXPECT_EQ(DecodeKeys(start + "5.55~a"), std::vector<Text>{C('a')}) << Printable(start);
    // Cut short and never finished: a key typed after the wait is a key.
    KeyDecoder decoder;
    decoder.Feed(start + std::string(40, '1'), 0);
    EXPECT_EQ(decoder.Next(1), std::nullopt);
    decoder.Feed("b", 500);
    EXPECT_EQ(decoder.Next(500), std::optional<Text>(C('b'))) << Printable(start);
  }
}

TEST(KeyDecoderTest, ALateCursorReportIsNotAKey) {
  KeyDecoder decoder;
  decoder.ExpectCursorReport();
  decoder.Feed(ESC + "[1;5R" + "a" + ESC + "[1;5R", 0);
  EXPECT_EQ(decoder.Next(0), std::optional<Text>(C('a')));
  EXPECT_EQ(decoder.Next(0), std::optional<Text>(K(96)));  // only one report was expected
}

TEST(KeyDecoderTest, ClearForgetsKeysTypedAhead) {
  KeyDecoder decoder;
  decoder.Feed("abc" + ESC + "[", 0);
  EXPECT_EQ(decoder.Next(0), std::optional<Text>(C('a')));
  decoder.Clear();
  EXPECT_FALSE(decoder.Holding());
  EXPECT_EQ(decoder.Next(1000), std::nullopt);
  decoder.Feed("z", 1000);
  EXPECT_EQ(decoder.Next(1000), std::optional<Text>(C('z')));
}

TEST(KeyDecoderTest, APasteOfManyEscapesIsManyEscapes) {
  std::vector<Text> keys = DecodeKeys(std::string(100000, '\x1b') + "[A");
  ASSERT_EQ(keys.size(), 99999u);  // the last two Esc bytes and [A are Alt+Up
  EXPECT_EQ(keys.front(), C(27));
  EXPECT_EQ(keys.back(), K(152));
}

TEST(KeyDecoderTest, EightBitTerminalSendsLatin1) {
  EXPECT_EQ(DecodeKeys("\xe9\xa0x\x80", /*utf8=*/false),
            (std::vector<Text>{C(130), C(255), C('x')}));
}

}  // namespace
}  // namespace console
