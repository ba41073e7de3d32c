// What a screen that reads keys is handed: the next key without waiting, a
// wait for a key, and for work that looks at the keyboard once per item, how
// many looks are certain to find nothing. The terminal layer implements it
// for the real keyboard; tests hand the screens a script of keys.
#pragma once

#include <cstdint>

#include "console/key.h"

namespace console {

class Keyboard {
 public:
  virtual ~Keyboard() = default;

  // The next key without waiting; no key (Key::IsNone) when none is there.
  virtual Key ReadKey() = 0;
  // Waits for the next key without costing CPU.
  virtual Key AwaitKey() = 0;
  // How many of the next ReadKey calls, made now, are certain to find no key;
  // work may then pass over that many looks (SkipLooks) without making them.
  virtual int64_t QuietLooks() = 0;
  // Counts n looks that QuietLooks promised as made.
  virtual void SkipLooks(int64_t n) = 0;
};

}  // namespace console
