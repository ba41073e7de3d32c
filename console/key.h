// A key as the console hands it out: nothing, one character (its code page
// 437 code, or the character itself where the code page lacks it), or an
// extended key (its PC scan code). The PC's scan codes have names here so
// that key tables, tests and fuzz targets say which key they mean; a scan
// code without a name is still a key (ScanCode{n}).
#pragma once

#include <cstdint>

namespace console {

// The PC keyboard's scan codes for the extended keys, alone and with Shift,
// Ctrl or Alt. Alt with a letter, digit or sign is the code of its key row's
// first key plus the key's place in the row (Alt+D is kAltA + 2).
enum class ScanCode : uint8_t {
  kAltEsc = 1,
  kCtrl2 = 3,  // Ctrl-@ and Ctrl-Space: the character code 0
  kAltBackspace = 14,
  kShiftTab = 15,
  kAltQ = 16,  // the row Q W E R T Y U I O P [ ]
  kAltRightBracket = 27,
  kAltEnter = 28,
  kAltA = 30,  // the row A S D F G H J K L ; ' `
  kAltD = 32,
  kAltBackslash = 43,  // then the row Z X C V B N M , . /
  kAltZ = 44,
  kF1 = 59,
  kF2 = 60,
  kF3 = 61,
  kF4 = 62,
  kF5 = 63,
  kF6 = 64,
  kF7 = 65,
  kF8 = 66,
  kF9 = 67,
  kF10 = 68,
  kHome = 71,
  kUp = 72,
  kPgUp = 73,
  kLeft = 75,
  kCenter = 76,  // the keypad's 5
  kRight = 77,
  kEnd = 79,
  kDown = 80,
  kPgDn = 81,
  kIns = 82,
  kDel = 83,
  kShiftF1 = 84,  // to kShiftF10 = 93
  kCtrlF1 = 94,   // to kCtrlF10 = 103
  kAltF1 = 104,   // to kAltF10 = 113
  kCtrlLeft = 115,
  kCtrlRight = 116,
  kCtrlEnd = 117,
  kCtrlPgDn = 118,
  kCtrlHome = 119,
  kAlt1 = 120,  // the row 1 2 3 4 5 6 7 8 9 0 - =
  kCtrlPgUp = 132,
  kF11 = 133,
  kF12 = 134,
  kShiftF11 = 135,
  kShiftF12 = 136,
  kCtrlF11 = 137,
  kCtrlF12 = 138,
  kAltF11 = 139,
  kAltF12 = 140,
  kCtrlUp = 141,
  kCtrlCenter = 143,
  kCtrlDown = 145,
  kCtrlIns = 146,
  kCtrlDel = 147,
  kCtrlTab = 148,
  kAltHome = 151,
  kAltUp = 152,
  kAltPgUp = 153,
  kAltLeft = 155,
  kAltRight = 157,
  kAltEnd = 159,
  kAltDown = 160,
  kAltPgDn = 161,
  kAltIns = 162,
  kAltDel = 163,
  kAltTab = 165,
};

// The scan code a number of steps after a named one (a function key, an Alt key of a row).
constexpr ScanCode operator+(ScanCode code, int steps) {
  return static_cast<ScanCode>(static_cast<int>(code) + steps);
}

class Key {
 public:
  // No key: what a look at the keyboard finds when nothing was typed.
  constexpr Key() = default;
  static constexpr Key Character(uint8_t code) { return Key(Kind::kCharacter, code); }
  static constexpr Key Character(char code) { return Character(static_cast<uint8_t>(code)); }
  static constexpr Key Extended(ScanCode code) {
    return Key(Kind::kExtended, static_cast<uint8_t>(code));
  }
  // A character that code page 437 lacks, as a terminal sends it (typed or
  // pasted UTF-8, Latin-1): no screen's key, only what a prompt takes.
  static constexpr Key Unicode(char32_t character) { return Key(Kind::kUnicode, 0, character); }

  constexpr bool IsNone() const { return kind_ == Kind::kNone; }
  constexpr bool IsCharacter() const { return kind_ == Kind::kCharacter; }
  constexpr bool IsExtended() const { return kind_ == Kind::kExtended; }
  constexpr bool IsUnicode() const { return kind_ == Kind::kUnicode; }
  // The character's code, or the extended key's scan code; 0 for no key and
  // for a character beyond the code page.
  constexpr uint8_t Code() const { return code_; }
  constexpr ScanCode Scan() const { return static_cast<ScanCode>(code_); }
  // The character beyond the code page.
  constexpr char32_t CodePoint() const { return character_; }

  friend constexpr bool operator==(Key, Key) = default;

 private:
  enum class Kind : uint8_t { kNone, kCharacter, kExtended, kUnicode };
  constexpr Key(Kind kind, uint8_t code, char32_t character = 0)
      : kind_(kind), code_(code), character_(character) {}

  Kind kind_ = Kind::kNone;
  uint8_t code_ = 0;
  char32_t character_ = 0;
};

// The keys the reader's screens name.
namespace keys {
inline constexpr Key kBackspace = Key::Character('\b');
inline constexpr Key kTab = Key::Character('\t');
inline constexpr Key kEnter = Key::Character('\r');
inline constexpr Key kEsc = Key::Character('\x1b');
inline constexpr Key kSpace = Key::Character(' ');
inline constexpr Key kUp = Key::Extended(ScanCode::kUp);
inline constexpr Key kDown = Key::Extended(ScanCode::kDown);
inline constexpr Key kLeft = Key::Extended(ScanCode::kLeft);
inline constexpr Key kRight = Key::Extended(ScanCode::kRight);
inline constexpr Key kHome = Key::Extended(ScanCode::kHome);
inline constexpr Key kEnd = Key::Extended(ScanCode::kEnd);
inline constexpr Key kPgUp = Key::Extended(ScanCode::kPgUp);
inline constexpr Key kPgDn = Key::Extended(ScanCode::kPgDn);
inline constexpr Key kF2 = Key::Extended(ScanCode::kF2);
inline constexpr Key kF3 = Key::Extended(ScanCode::kF3);
}  // namespace keys

}  // namespace console
