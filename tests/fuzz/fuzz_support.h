// What the fuzz targets share: values taken from the fuzzer's bytes, a file
// read from memory, and the check that stops the run so that libFuzzer
// records the input that broke an invariant.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/files.h"
#include "console/key.h"

// AddressSanitizer's defaults for every target (ASAN_OPTIONS still overrides
// them): a smaller fake stack and quarantine still find use after return and
// after free, and spare the sweep after every exception and cold memory
// (docs/reliability.md). Each target is one source file: defined once a program.
extern "C" const char* __asan_default_options() {
  return "max_uar_stack_size_log=16:quarantine_size_mb=16";
}

namespace fuzz {

// A broken invariant: said on stderr, then a trap, which libFuzzer reports as
// a crash and keeps the input for.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::fflush(stderr);
  __builtin_trap();
}

inline void Require(bool holds, const char* what) {
  if (!holds) Fail(what);
}

// Reads values off the front of the fuzzer's bytes; past the end every value is 0.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Empty() const { return pos_ >= size_; }
  size_t Left() const { return Empty() ? 0 : size_ - pos_; }
  uint8_t Byte() { return Empty() ? 0 : data_[pos_++]; }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
  // Up to n bytes (fewer at the end).
  std::string_view Take(size_t n) {
    n = n < Left() ? n : Left();
    std::string_view taken(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return taken;
  }
  std::string_view Rest() { return Take(Left()); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Keys from the bytes, up to `count` of them: a byte 0 takes the next byte as
// the scan code of an extended key, but for a scan code 0, which takes the
// next two bytes as a character that code page 437 lacks (from U+00A0 on,
// as a terminal sends it); any other byte is that character.
inline std::vector<console::Key> KeysOf(Bytes& in, size_t count) {
  std::vector<console::Key> keys;
  keys.reserve(std::min(count, in.Left()));
  while (!in.Empty() && keys.size() < count) {
    const uint8_t b = in.Byte();
    if (b != 0) {
      keys.push_back(console::Key::Character(b));
      continue;
    }
    const uint8_t scan = in.Byte();
    keys.push_back(scan != 0 ? console::Key::Extended(static_cast<console::ScanCode>(scan))
                             : console::Key::Unicode(0xA0 + char32_t(in.Word())));
  }
  return keys;
}

// A file read from memory: written anew for every input, each opening of it
// a base::File over its bytes, with no system call.
class MemoryFile {
 public:
  explicit MemoryFile(std::string name) : name_(std::move(name)) {}
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  void Write(std::string_view bytes) { bytes_.assign(bytes); }
  base::File Open() const { return base::File::OverBytes(name_, bytes_); }

 private:
  std::string name_;
  std::string bytes_;
};

}  // namespace fuzz
