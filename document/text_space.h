// The space for texts: one bound on all the texts the reader holds at once
// (the document title, the line being read, what the screens build from it),
// checked before the memory is taken, so that a file of one endless line
// stops with "Out of string space" instead of exhausting the machine. The
// page titles are held beside them in room the space makes for each, sized
// from the document: as many titles as it has, as far as memory goes. The
// program state owns the one space of a run; whoever reads texts is handed it.
#pragma once

#include <cstddef>
#include <source_location>
#include <string_view>

namespace document {

inline constexpr size_t kTextSpace = size_t{256} << 20;

// The machine's memory in bytes: the most the page titles may take.
size_t MemorySize();

class TextSpace {
 public:
  TextSpace() = default;
  // A space of `limit` bytes beside page titles of up to `titleLimit` bytes
  // (tests take smaller ones).
  explicit TextSpace(size_t limit, size_t titleLimit = MemorySize())
      : limit_(limit), titleLimit_(titleLimit) {}

  // Takes `bytes` for a text held until released (the document title), read
  // from the file of that name.
  void Hold(size_t bytes, std::string_view fileName,
            std::source_location where = std::source_location::current());
  void Release(size_t bytes);

  // Makes room for a page title of `bytes` beside the titles held, read
  // from the file of that name; "Out of string space" when the titles would
  // take more than the memory allows. The other texts keep their room.
  void HoldTitle(size_t bytes, std::string_view fileName,
                 std::source_location where = std::source_location::current());
  void ReleaseTitles(size_t bytes);

  // Checks that a text being built from the file of that name may grow to
  // `size` bytes beside the texts held; raises "Out of string space",
  // naming the file (when it has a name), otherwise. Nothing is taken.
  void Check(size_t size, std::string_view fileName,
             std::source_location where = std::source_location::current()) const;

  // The bytes held at present, titles included, and the bytes a text being
  // built may still take.
  size_t Held() const { return held_ + titles_; }
  size_t Room() const { return held_ > limit_ ? 0 : limit_ - held_; }

 private:
  size_t limit_ = kTextSpace;
  size_t titleLimit_ = MemorySize();
  size_t held_ = 0;    // the texts held but the titles
  size_t titles_ = 0;  // the page titles
};

}  // namespace document
