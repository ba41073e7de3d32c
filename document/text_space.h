// The space for texts: one bound on all the texts the reader holds at once
// (the title table, the document title, the line being read), checked before
// the memory is taken, so that a file of one endless line stops with "Out of
// string space" instead of exhausting the machine. The program state owns
// the one space of a run; whoever reads texts is handed it.
#pragma once

#include <cstddef>
#include <source_location>
#include <string_view>

namespace document {

inline constexpr size_t kTextSpace = size_t{256} << 20;

class TextSpace {
 public:
  TextSpace() = default;
  // A space of `limit` bytes (tests take smaller ones).
  explicit TextSpace(size_t limit) : limit_(limit) {}

  // Takes `bytes` for a text held until released (a page title, the
  // document title), read from the file of that name.
  void Hold(size_t bytes, std::string_view fileName,
            std::source_location where = std::source_location::current());
  void Release(size_t bytes);

  // Checks that a text being built from the file of that name may grow to
  // `size` bytes beside the texts held; raises "Out of string space",
  // naming the file (when it has a name), otherwise. Nothing is taken.
  void Check(size_t size, std::string_view fileName,
             std::source_location where = std::source_location::current()) const;

  // The bytes held at present, and the bytes a text being built may still take.
  size_t Held() const { return held_; }
  size_t Room() const { return held_ > limit_ ? 0 : limit_ - held_; }

 private:
  size_t limit_ = kTextSpace;
  size_t held_ = 0;
};

}  // namespace document
