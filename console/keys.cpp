// The key decoder's tables and its one matching step. A step looks at the
// bytes held from the first one on and either needs more bytes, or consumes
// a whole unit (a character, a sequence, Esc with what follows) yielding a
// key or nothing. Sequences are parsed by their structure first (CSI: the
// parameters, then the final byte) and only then looked up, so an unknown
// sequence is still consumed whole.
#include "console/keys.h"

#include <array>
#include <charconv>

#include "console/glyphs.h"

namespace console {

namespace {

constexpr char kEsc = 0x1B;
// A sequence that grows past this many bytes is dropped there, however its
// bytes were split between reads, and the rest of it up to its final byte
// after it.
constexpr size_t kLongestSequence = 32;

// Keys that terminals send as escape sequences.
enum class Named : uint8_t {
  kUp,
  kDown,
  kRight,
  kLeft,
  kHome,
  kEnd,
  kIns,
  kDel,
  kPgUp,
  kPgDn,
  kCenter,  // NOLINT
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,  // NOLINT
  kTab,
  kCount
};

// Modifier bits as terminals number them (parameter - 1).
enum Modifier : int { kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8 };

// The PC's scan codes for a key alone and with Shift, Ctrl or Alt; 0 where
// the PC has none. Shift with a cursor key gives the plain key, as on a PC.
struct ScanCodes {
  ScanCode plain, shift, ctrl, alt;
};

constexpr ScanCode kNone{0};
using enum ScanCode;
constexpr std::array<ScanCodes, static_cast<size_t>(Named::kCount)> kScanCodes = {{
    {kUp, kUp, kCtrlUp, kAltUp},
    {kDown, kDown, kCtrlDown, kAltDown},
    {kRight, kRight, kCtrlRight, kAltRight},
    {kLeft, kLeft, kCtrlLeft, kAltLeft},
    {kHome, kHome, kCtrlHome, kAltHome},
    {kEnd, kEnd, kCtrlEnd, kAltEnd},
    {kIns, kIns, kCtrlIns, kAltIns},
    {kDel, kDel, kCtrlDel, kAltDel},
    {kPgUp, kPgUp, kCtrlPgUp, kAltPgUp},
    {kPgDn, kPgDn, kCtrlPgDn, kAltPgDn},
    {kCenter, kCenter, kCtrlCenter, kNone},
    {kF1, kShiftF1, kCtrlF1, kAltF1},
    {kF2, kShiftF1 + 1, kCtrlF1 + 1, kAltF1 + 1},
    {kF3, kShiftF1 + 2, kCtrlF1 + 2, kAltF1 + 2},
    {kF4, kShiftF1 + 3, kCtrlF1 + 3, kAltF1 + 3},
    {kF5, kShiftF1 + 4, kCtrlF1 + 4, kAltF1 + 4},
    {kF6, kShiftF1 + 5, kCtrlF1 + 5, kAltF1 + 5},
    {kF7, kShiftF1 + 6, kCtrlF1 + 6, kAltF1 + 6},
    {kF8, kShiftF1 + 7, kCtrlF1 + 7, kAltF1 + 7},
    {kF9, kShiftF1 + 8, kCtrlF1 + 8, kAltF1 + 8},
    {kF10, kShiftF1 + 9, kCtrlF1 + 9, kAltF1 + 9},
    {kF11, kShiftF11, kCtrlF11, kAltF11},
    {kF12, kShiftF12, kCtrlF12, kAltF12},
    {kNone, kShiftTab, kCtrlTab, kAltTab},  // Tab (alone it is the character 9)
}};

// CSI sequences ending in ~ (and rxvt's $ ^ @): the first parameter names the key.
struct NumberedKey {
  int number;
  Named key;
};
constexpr NumberedKey kTildeKeys[] = {
    {1, Named::kHome}, {2, Named::kIns},  {3, Named::kDel},  {4, Named::kEnd},  {5, Named::kPgUp},
    {6, Named::kPgDn}, {7, Named::kHome}, {8, Named::kEnd},  {11, Named::kF1},  {12, Named::kF2},
    {13, Named::kF3},  {14, Named::kF4},  {15, Named::kF5},  {17, Named::kF6},  {18, Named::kF7},
    {19, Named::kF8},  {20, Named::kF9},  {21, Named::kF10}, {23, Named::kF11}, {24, Named::kF12},
};

// Final bytes that name a key, with the modifiers the final itself implies.
struct FinalKey {
  char final;
  Named key;
  int modifiers;
};
// After ESC [ (xterm, tmux, screen, the Linux console; a-d are rxvt's Shift arrows).
constexpr FinalKey kCsiLetters[] = {
    {'A', Named::kUp, 0},         {'B', Named::kDown, 0},      {'C', Named::kRight, 0},
    {'D', Named::kLeft, 0},       {'H', Named::kHome, 0},      {'F', Named::kEnd, 0},
    {'E', Named::kCenter, 0},     {'G', Named::kCenter, 0},    {'P', Named::kF1, 0},
    {'Q', Named::kF2, 0},         {'R', Named::kF3, 0},        {'S', Named::kF4, 0},
    {'Z', Named::kTab, kShift},   {'a', Named::kUp, kShift},   {'b', Named::kDown, kShift},
    {'c', Named::kRight, kShift}, {'d', Named::kLeft, kShift},
};
// After ESC O (application mode; a-d are rxvt's Ctrl arrows).
constexpr FinalKey kSs3Letters[] = {
    {'A', Named::kUp, 0},       {'B', Named::kDown, 0},      {'C', Named::kRight, 0},
    {'D', Named::kLeft, 0},     {'H', Named::kHome, 0},      {'F', Named::kEnd, 0},
    {'E', Named::kCenter, 0},   {'P', Named::kF1, 0},        {'Q', Named::kF2, 0},
    {'R', Named::kF3, 0},       {'S', Named::kF4, 0},        {'a', Named::kUp, kCtrl},
    {'b', Named::kDown, kCtrl}, {'c', Named::kRight, kCtrl}, {'d', Named::kLeft, kCtrl},
};
// The keypad in application mode (ESC O and a letter) gives its characters.
struct KeypadKey {
  char final;
  char character;
};
constexpr KeypadKey kKeypad[] = {
    {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'},  {'t', '4'},  {'u', '5'}, {'v', '6'},
    {'w', '7'}, {'x', '8'}, {'y', '9'}, {'j', '*'},  {'k', '+'},  {'l', ','}, {'m', '-'},
    {'n', '.'}, {'o', '/'}, {'X', '='}, {'M', '\r'}, {'I', '\t'},
};
// The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
constexpr Named kLinuxFunctionKeys[] = {Named::kF1, Named::kF2, Named::kF3, Named::kF4, Named::kF5};

// Alt with a character: the scan code of the key that types it (US layout),
// Shift ignored. The digit row has its own Alt codes.
struct KeyRow {
  std::string_view plain, shifted;
  ScanCode first;
};
constexpr KeyRow kKeyRows[] = {
    {"1234567890-=", "!@#$%^&*()_+", kAlt1},
    {"qwertyuiop[]", "QWERTYUIOP{}", kAltQ},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", kAltA},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", kAltBackslash},
};
constexpr std::array<ScanCode, 128> kAltCodes = [] {
  std::array<ScanCode, 128> codes{};
  for (const KeyRow& row : kKeyRows) {
    for (size_t i = 0; i < row.plain.size(); ++i) {
      codes[static_cast<uint8_t>(row.plain[i])] = row.first + static_cast<int>(i);
      codes[static_cast<uint8_t>(row.shifted[i])] = row.first + static_cast<int>(i);
    }
  }
  codes[0x1B] = kAltEsc;
  codes[0x08] = kAltBackspace;
  codes[0x7F] = kAltBackspace;
  codes['\t'] = kAltTab;
  codes['\r'] = kAltEnter;
  return codes;
}();

// One step's outcome. length 0: more bytes are needed.
struct Match {
  size_t length = 0;
  std::optional<Key> key;
  bool sequenceKey = false;  // an escape sequence naming a key, which has an Alt form
  Named named = Named::kCount;
  int modifiers = 0;
  bool cursorReport = false;
  // A sequence grown past the longest one accepted: what is held is dropped
  // and the rest of it, arriving later, is dropped up to its final byte.
  bool tooLong = false;
};

Match NeedMore() {
  return {};
}
Match Drop(size_t length) {
  return {length, std::nullopt};
}
Match DropTooLong(size_t length) {
  Match m = Drop(length);
  m.tooLong = true;
  return m;
}
Match Yield(size_t length, Key key) {
  return {length, std::move(key)};
}
Match YieldIfAny(size_t length, std::optional<Key> key) {
  return {length, std::move(key)};
}

std::optional<Key> NamedKeyText(Named key, int modifiers) {
  if (modifiers & kMeta) modifiers = (modifiers & ~kMeta) | kAlt;
  const ScanCodes& codes = kScanCodes[static_cast<size_t>(key)];
  ScanCode code;
  if ((modifiers & kAlt) && (modifiers & kCtrl))
    return std::nullopt;  // the PC has no Ctrl+Alt keys
  if (modifiers & kAlt) {
    code = codes.alt;
  } else if (modifiers & kCtrl) {
    code = codes.ctrl;
  } else if (modifiers & kShift) {
    code = codes.shift;
  } else {
    if (key == Named::kTab) return keys::kTab;
    code = codes.plain;
  }
  if (code == kNone) return std::nullopt;
  return Key::Extended(code);
}

Match NamedMatch(size_t length, Named key, int modifiers) {
  Match m{length, NamedKeyText(key, modifiers)};
  m.sequenceKey = true;
  m.named = key;
  m.modifiers = modifiers;
  return m;
}

// A plain byte below 128 (not Esc): Backspace 127 becomes 8, and code 0
// (Ctrl-@, Ctrl-Space) is the PC's Ctrl-2, which gives 0 and 3.
Key ByteKey(uint8_t byte) {
  if (byte == 0x7F) return keys::kBackspace;
  if (byte == 0) return Key::Extended(kCtrl2);
  return Key::Character(byte);
}

std::optional<Key> AltKey(uint8_t byte) {
  if (byte == ' ') return keys::kSpace;  // the PC's Alt+Space types a blank
  if (byte >= 128 || kAltCodes[byte] == kNone) return std::nullopt;
  return Key::Extended(kAltCodes[byte]);
}

// A character with modifiers, from the CSI u and modifyOtherKeys forms.
std::optional<Key> CharacterKey(long character, int modifiers) {
  if (modifiers & kMeta) modifiers = (modifiers & ~kMeta) | kAlt;
  if (character < 0 || character > 0x10FFFF) return std::nullopt;
  bool ascii = character < 128;
  uint8_t byte = static_cast<uint8_t>(character);
  if ((modifiers & kAlt) && (modifiers & kCtrl)) return std::nullopt;
  if (modifiers & kAlt) return ascii ? AltKey(byte) : std::nullopt;
  if (!ascii && character < 0xA0) return std::nullopt;  // a C1 control code is no key
  if (modifiers & kCtrl) {
    if (character == '\t') return Key::Extended(kCtrlTab);
    if (character == '\r') return Key::Character('\n');  // the PC's Ctrl+Enter
    if ((character >= '@' && character <= '_') || (character >= 'a' && character <= 'z'))
      return Key::Character(static_cast<uint8_t>(character & 0x1F));
    return std::nullopt;
  }
  if (ascii) {
    if ((modifiers & kShift) && byte >= 'a' && byte <= 'z') byte = static_cast<uint8_t>(byte - 32);
    if (byte == kEsc) return keys::kEsc;
    return ByteKey(byte);
  }
  return KeyOfCharacter(static_cast<char32_t>(character));
}

// A sequence's parameters, without a heap allocation for each sequence: no
// longer than the longest sequence, their text holds at most one more than
// its bytes (all of them semicolons).
class Parameters {
 public:
  void clear() { size_ = 0; }
  bool push_back(long value) {
    if (size_ == values_.size()) return false;
    values_[size_++] = value;
    return true;
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  long operator[](size_t i) const { return values_[i]; }
  long back() const { return values_[size_ - 1]; }

 private:
  std::array<long, kLongestSequence + 1> values_{};
  size_t size_ = 0;
};

// Parameters "1;5" -> {1, 5}; an empty parameter reads as 0. False when a
// parameter is not a plain number (sub-parameters, private markers).
bool ParseParameters(std::string_view text, Parameters& out) {
  out.clear();
  if (text.empty()) return true;
  size_t pos = 0;
  for (;;) {
    size_t end = text.find(';', pos);
    std::string_view part = text.substr(pos, end == std::string_view::npos ? end : end - pos);
    long value = 0;
    if (!part.empty()) {
      auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
      if (ec != std::errc() || ptr != part.data() + part.size()) return false;
    }
    if (!out.push_back(value)) return false;
    if (end == std::string_view::npos) return true;
    pos = end + 1;
  }
}

// The modifiers of a parameter that carries them (1 + Shift 1 + Alt 2 + Ctrl 4 + Meta 8).
int ModifiersOf(long parameter) {
  return parameter > 1 ? static_cast<int>(parameter - 1) : 0;
}

bool IsFinal(uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}
bool IsParameter(uint8_t b) {
  return b >= 0x30 && b <= 0x3F;
}
bool IsIntermediate(uint8_t b) {
  return b >= 0x20 && b <= 0x2F;
}

// A whole CSI sequence, ESC [ parameters intermediates final, looked up.
Match InterpretCsi(size_t length, std::string_view parameterText, bool privateMarker,
                   bool intermediates, char final) {
  Parameters p;
  if (privateMarker || intermediates || !ParseParameters(parameterText, p)) return Drop(length);
  if (final == 'R' && p.size() == 2) {
    // Also Shift/Ctrl/Alt-F3 in xterm's form ESC [ 1 ; m R.
    Match m = p[0] == 1 ? NamedMatch(length, Named::kF3, ModifiersOf(p[1])) : Drop(length);
    m.cursorReport = true;
    return m;
  }
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    if (p.empty()) return Drop(length);
    int modifiers = final == '$'   ? kShift
                    : final == '^' ? kCtrl
                    : final == '@' ? kCtrl | kShift
                    : p.size() > 1 ? ModifiersOf(p[1])
                                   : 0;
    if (final == '~' && p[0] == 27 && p.size() == 3) {  // xterm's modifyOtherKeys
      return YieldIfAny(length, CharacterKey(p[2], ModifiersOf(p[1])));
    }
    if (p.size() > 2 || (final != '~' && p.size() > 1)) return Drop(length);
    for (const NumberedKey& k : kTildeKeys)
      if (k.number == p[0]) return NamedMatch(length, k.key, modifiers);
    return Drop(length);
  }
  if (final == 'u' && !p.empty() && p.size() <= 2) {  // CSI code ; modifiers u
    return YieldIfAny(length, CharacterKey(p[0], p.size() > 1 ? ModifiersOf(p[1]) : 0));
  }
  for (const FinalKey& k : kCsiLetters) {
    if (k.final != final) continue;
    if (p.size() > 2 || (!p.empty() && p[0] > 1)) return Drop(length);
    return NamedMatch(length, k.key, k.modifiers | (p.size() == 2 ? ModifiersOf(p[1]) : 0));
  }
  return Drop(length);
}

Match MatchCsi(std::string_view b, bool final) {
  // b starts with ESC [.
  size_t i = 2;
  if (i < b.size() && b[i] == '[') {  // the Linux console's F1-F5
    if (b.size() < 4) return final ? Drop(b.size()) : NeedMore();
    uint8_t letter = static_cast<uint8_t>(b[3]);
    if (!IsFinal(letter)) return Drop(3);
    if (letter >= 'A' && letter <= 'E') return NamedMatch(4, kLinuxFunctionKeys[letter - 'A'], 0);
    return Drop(4);
  }
  bool privateMarker = false;
  size_t parametersStart = i;
  while (i < b.size() && IsParameter(static_cast<uint8_t>(b[i]))) {
    if (b[i] == '<' || b[i] == '=' || b[i] == '>' || b[i] == '?') privateMarker = true;
    if (++i > kLongestSequence) return DropTooLong(i);
  }
  std::string_view parameters = b.substr(parametersStart, i - parametersStart);
  // rxvt ends Shift forms with $, which is otherwise an intermediate byte.
  if (i < b.size() && b[i] == '$' && !privateMarker)
    return InterpretCsi(i + 1, parameters, false, false, '$');
  bool intermediates = false;
  bool malformed = false;  // a parameter byte after an intermediate one
  while (i < b.size() && (IsIntermediate(static_cast<uint8_t>(b[i])) ||
                          (intermediates && IsParameter(static_cast<uint8_t>(b[i]))))) {
    malformed = malformed || IsParameter(static_cast<uint8_t>(b[i]));
    intermediates = true;
    if (++i > kLongestSequence) return DropTooLong(i);
  }
  if (i >= b.size()) {
    if (!final) return NeedMore();
    return b.size() == 2 ? Yield(2, *AltKey('[')) : Drop(b.size());  // ESC [ alone is Alt+[
  }
  if (!IsFinal(static_cast<uint8_t>(b[i]))) return Drop(i);  // broken off by another byte
  if (malformed) return Drop(i + 1);
  return InterpretCsi(i + 1, parameters, privateMarker, intermediates, b[i]);
}

Match MatchSs3(std::string_view b, bool final) {
  // b starts with ESC O; some terminals put modifiers between: ESC O 2 P.
  size_t i = 2;
  bool malformed = false;  // no SS3 key has intermediate bytes
  while (i < b.size() &&
         (IsParameter(static_cast<uint8_t>(b[i])) || IsIntermediate(static_cast<uint8_t>(b[i])))) {
    malformed = malformed || IsIntermediate(static_cast<uint8_t>(b[i]));
    if (++i > kLongestSequence) return DropTooLong(i);
  }
  if (i >= b.size()) {
    if (!final) return NeedMore();
    return b.size() == 2 ? Yield(2, *AltKey('O')) : Drop(b.size());  // ESC O alone is Alt+O
  }
  uint8_t last = static_cast<uint8_t>(b[i]);
  if (!IsFinal(last)) return Drop(i);
  if (malformed) return Drop(i + 1);
  Parameters p;
  if (!ParseParameters(b.substr(2, i - 2), p)) return Drop(i + 1);
  int modifiers = p.empty() ? 0 : ModifiersOf(p.back());
  for (const FinalKey& k : kSs3Letters)
    if (k.final == last) return NamedMatch(i + 1, k.key, k.modifiers | modifiers);
  for (const KeypadKey& k : kKeypad)
    if (k.final == last && modifiers == 0) return Yield(i + 1, Key::Character(k.character));
  return Drop(i + 1);
}

// A character from 128 on: UTF-8, or one Latin-1 byte.
Match MatchCharacter(std::string_view b, bool final, bool utf8) {
  uint8_t lead = static_cast<uint8_t>(b[0]);
  // A C1 control code is no character.
  auto toKey = [](size_t length, char32_t c) {
    return c < 0xA0 ? Drop(length) : Yield(length, KeyOfCharacter(c));
  };
  if (!utf8) return toKey(1, lead);
  size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (length == 0) return Drop(1);
  char32_t c = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if (k >= b.size()) return final ? Drop(b.size()) : NeedMore();
    uint8_t next = static_cast<uint8_t>(b[k]);
    if ((next & 0xC0) != 0x80) return Drop(k);  // the stray byte starts anew
    c = (c << 6) | (next & 0x3F);
  }
  bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
  if (overlong || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return Drop(length);
  return toKey(length, c);
}

// One step. `final`: no more bytes are coming soon (the wait has passed).
Match MatchOne(std::string_view b, bool final, bool utf8) {
  uint8_t first = static_cast<uint8_t>(b[0]);
  if (first != kEsc) {
    if (first < 0x80) return Yield(1, ByteKey(first));
    return MatchCharacter(b, final, utf8);
  }
  if (b.size() == 1) return final ? Yield(1, keys::kEsc) : NeedMore();
  uint8_t second = static_cast<uint8_t>(b[1]);
  if (second == '[') return MatchCsi(b, final);
  if (second == 'O') return MatchSs3(b, final);
  if (second == kEsc) {
    // Esc before a sequence makes it the Alt form (rxvt); otherwise the first
    // Esc is the Esc key on its own and the second starts anew. (No recursion:
    // a paste of many Esc bytes must not go deep.)
    if (b.size() == 2) return final ? Yield(1, keys::kEsc) : NeedMore();
    if (b[2] != '[' && b[2] != 'O') return Yield(1, keys::kEsc);
    std::string_view rest = b.substr(1);
    Match inner = b[2] == '[' ? MatchCsi(rest, final) : MatchSs3(rest, final);
    if (inner.length == 0) return NeedMore();
    if (inner.tooLong) return DropTooLong(1 + inner.length);
    if (!inner.sequenceKey) return Drop(1 + inner.length);
    return NamedMatch(1 + inner.length, inner.named, inner.modifiers | kAlt);
  }
  if (second < 0x80) {
    return YieldIfAny(2, AltKey(second));
  }
  Match character = MatchCharacter(b.substr(1), final, utf8);  // Alt with a non-ASCII character
  if (character.length == 0) return NeedMore();
  return Drop(1 + character.length);
}

}  // namespace

Key KeyOfCharacter(char32_t character) {
  if (character < 0x80) return Key::Character(static_cast<uint8_t>(character));
  // A look-alike glyph is not the character.
  if (const auto code = CodeOfCharacter(character); code && kGlyphs[*code] == character)
    return Key::Character(*code);
  return Key::Unicode(character);
}

void KeyDecoder::Feed(std::string_view bytes, Millis now) {
  if (bytes.empty()) return;
  // Bytes that come after the wait are not the rest of a sequence cut short.
  if (now - lastByte_ >= kEscapeWait) skippingSequence_ = false;
  buffer_.append(bytes);
  lastByte_ = now;
}

void KeyDecoder::SkipRestOfSequence() {
  while (start_ < buffer_.size()) {
    uint8_t byte = static_cast<uint8_t>(buffer_[start_]);
    if (IsParameter(byte) || IsIntermediate(byte)) {
      ++start_;
      continue;
    }
    if (IsFinal(byte)) ++start_;
    skippingSequence_ = false;
    return;
  }
}

std::optional<Key> KeyDecoder::Next(Millis now) {
  std::optional<Key> key;
  while (!key && start_ < buffer_.size()) {
    if (skippingSequence_) {
      SkipRestOfSequence();
      continue;
    }
    bool final = now - lastByte_ >= kEscapeWait;
    Match m = MatchOne(std::string_view(buffer_).substr(start_), final, utf8_);
    if (m.length == 0) break;
    start_ += m.length;
    skippingSequence_ = m.tooLong;
    if (m.cursorReport && cursorReportsExpected_ > 0) {
      --cursorReportsExpected_;
      continue;
    }
    key = std::move(m.key);
  }
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > 4096) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  return key;
}

std::optional<Millis> KeyDecoder::Deadline() const {
  if (!Holding()) return std::nullopt;
  return lastByte_ + kEscapeWait;
}

void KeyDecoder::Clear() {
  buffer_.clear();
  start_ = 0;
  skippingSequence_ = false;
}

std::vector<Key> DecodeKeys(std::string_view bytes, bool utf8) {
  KeyDecoder decoder(utf8);
  decoder.Feed(bytes, 0);
  std::vector<Key> keys;
  while (auto key = decoder.Next(kEscapeWait)) keys.push_back(*key);
  return keys;
}

}  // namespace console
