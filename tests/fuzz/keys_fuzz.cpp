// Fuzz target: the key decoder on any bytes arriving in any pieces at any
// times. Every key is one character or code 0 and a scan code; an Esc that is
// the last byte to arrive is never settled before its wait is over; once the
// wait is over nothing is left held; and bytes that arrive in pieces without
// a pause decode to the same keys as when they arrive at once, so a sequence
// cut by a read never leaks its Esc or its other bytes as characters.
//
// Input: an options byte (bit 0: Latin-1 instead of UTF-8; bit 1: pieces
// without pauses, compared with the bytes decoded at once; bits 2-3: cursor
// reports expected), then pieces: a control byte (bits 0-2: the pause before
// the piece, from kPauses; bit 3: forget what is held first; bit 4: expect a
// cursor report; bits 5-7: the piece's length, 7 for a length in the next two
// bytes) and the piece's bytes.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "fuzz_support.h"

namespace {

using console::Key;
using console::KeyDecoder;
using console::Millis;
using fuzz::Require;

constexpr char kEsc = static_cast<char>(console::keys::kEsc.Code());
constexpr Millis kPauses[] = {
    0, 1, 10, console::kEscapeWait - 1, console::kEscapeWait, console::kEscapeWait + 1, 100, 1000};
// Pauses shorter than the Esc wait: the pieces then belong together.
constexpr size_t kShortPauses = 4;

void CheckKey(Key key) {
  Require(!key.IsNone(), "the decoder handed out no key as a key");
}

// Every key the decoder has at `now`, checked.
void Drain(KeyDecoder& decoder, Millis now, std::vector<Key>& keys) {
  while (std::optional<Key> key = decoder.Next(now)) {
    CheckKey(*key);
    keys.push_back(*key);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  const uint8_t options = in.Byte();
  const bool utf8 = (options & 1) == 0;
  const bool together = (options & 2) != 0;
  const int reports = (options >> 2) & 3;

  KeyDecoder decoder(utf8);
  KeyDecoder atOnce(utf8);
  for (int i = 0; i < reports; ++i) {
    decoder.ExpectCursorReport();
    atOnce.ExpectCursorReport();
  }
  // Room for every key and byte the input can give, taken at once.
  std::vector<Key> keys;
  keys.reserve(size);
  std::string all;
  all.reserve(size);
  Millis now = 1000;
  Millis lastArrival = now;
  char lastByte = 0;  // the newest byte held, 0 when none may be
  while (!in.Empty()) {
    const uint8_t control = in.Byte();
    const size_t pause = control & 7;
    now += kPauses[together ? pause % kShortPauses : pause];
    // Pieces that belong together: no wait runs out between two bytes, even
    // across pieces that bring none.
    if (together) now = std::min(now, lastArrival + console::kEscapeWait - 1);
    // The console asks for keys when a wait is over, before later bytes come.
    Drain(decoder, now, keys);
    if (now - lastArrival >= console::kEscapeWait) {
      Require(!decoder.Holding(), "bytes are still held after their wait");
      lastByte = 0;
    }
    if (!together && (control & 8) != 0) {
      decoder.Clear();
      lastByte = 0;
    }
    if (!together && (control & 16) != 0) decoder.ExpectCursorReport();
    // A length of 7 says that the length follows in two bytes: long pieces
    // are what a paste brings.
    const size_t length = control >> 5;
    const std::string_view piece = in.Take(length == 7 ? in.Word() : length);
    decoder.Feed(piece, now);
    all += piece;
    if (!piece.empty()) {
      lastArrival = now;
      lastByte = piece.back();
    }
    Drain(decoder, now, keys);
    if (lastByte == kEsc)
      Require(decoder.Holding(), "an Esc that came last was settled before its wait");
  }
  now += console::kEscapeWait;
  Drain(decoder, now, keys);
  Require(!decoder.Holding(), "bytes are still held after their wait");
  Require(!decoder.Deadline().has_value(), "a deadline is set with nothing held");

  if (together) {
    atOnce.Feed(all, lastArrival);
    std::vector<Key> expected;
    expected.reserve(keys.size());
    Drain(atOnce, now, expected);
    Require(keys == expected, "bytes in pieces decode to other keys than the same bytes at once");
  }
  return 0;
}
