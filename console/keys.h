// The key decoder: turns the bytes a terminal sends into the console's keys
// (a character, or an extended key with its PC scan code). It is pure:
// bytes and the time come in, keys go out, so every sequence and the wait for
// a lone Esc can be tested without a terminal.
//
// Accepted: the cursor keys, Home, End, PgUp, PgDn, Ins, Del, F1-F12 and
// Shift-Tab as xterm (normal and application mode), tmux, screen, rxvt and the
// Linux console send them; their Shift, Ctrl and Alt forms where the PC has a
// scan code for them (the others are dropped); Esc followed by a character as
// that character's Alt key; UTF-8 (or, on an 8-bit terminal, Latin-1)
// characters, typed or pasted, as their code page 437 code where it shows
// exactly them, otherwise as themselves (Key::Unicode). A sequence that is
// unknown or broken off is dropped whole; its bytes never come out as
// characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/key.h"

namespace console {

// Milliseconds on any steady clock.
using Millis = int64_t;

// How long an Esc waits for the rest of a sequence before it counts as the
// Esc key (and how long a sequence broken off waits before it is dropped).
inline constexpr Millis kEscapeWait = 40;

class KeyDecoder {
 public:
  // utf8: whether bytes from 128 on are UTF-8; otherwise each is a Latin-1 character.
  explicit KeyDecoder(bool utf8 = true) : utf8_(utf8) {}

  // Bytes that arrived at `now`.
  void Feed(std::string_view bytes, Millis now);
  // The next whole key, if one is complete at `now`.
  std::optional<Key> Next(Millis now);
  // When a call of Next can settle the bytes still held (a lone Esc or a
  // sequence cut short); empty when nothing is held.
  std::optional<Millis> Deadline() const;
  // Whether bytes are held that are not yet a key.
  bool Holding() const { return start_ < buffer_.size(); }
  // Forgets every byte not yet handed out as a key (keys typed ahead).
  void Clear();
  // The next cursor position report (ESC [ row ; column R), an answer that
  // came too late, is dropped instead of being read as a key.
  void ExpectCursorReport() { ++cursorReportsExpected_; }

 private:
  void SkipRestOfSequence();

  std::string buffer_;
  size_t start_ = 0;
  Millis lastByte_ = 0;
  bool utf8_;
  int cursorReportsExpected_ = 0;
  bool skippingSequence_ = false;  // the rest of a too-long sequence is still to come
};

// The key of a typed character: its code where its glyph is exactly the
// character, otherwise the character itself.
Key KeyOfCharacter(char32_t character);

// Every key in the bytes, taken as if nothing more were coming (for tests and tools).
std::vector<Key> DecodeKeys(std::string_view bytes, bool utf8 = true);

}  // namespace console
