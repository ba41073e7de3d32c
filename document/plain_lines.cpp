// Plain lines taken in bulk: the block is looked at 64 bytes at a time, each
// window turned into bit masks of its CRs, its LFs and its other codes up to
// 26. By the CR rule a line ends at every LF right after a CR, and the run
// stops at the first byte that would make the line reader act otherwise (a CR
// without its LF, a lone LF before a CR, a code 0 or 26); by the LF rule a
// line ends at every LF, and the run stops at a CR, a code 0 or 26. Either
// stops, when asked, at a line that begins with a form feed. Windows that
// hold no code below 27 but the line ends, the usual ones, need no closer
// look.
#include "document/plain_lines.h"

#include <cstring>
#include <string_view>

#include "base/files.h"
#include "document/line_reader.h"
#include "document/vectors.h"

namespace document {

namespace {

using simd::InstructionSet;

constexpr char kNeutral = 'x';  // fills the window past the end of the block
using vectors::kWindow;
constexpr uint64_t kLastBit = uint64_t{1} << 63;

struct WindowBits {
  uint64_t cr = 0;
  uint64_t lf = 0;
  uint64_t other = 0;  // codes 0 to 26 that are neither CR nor LF
};

template <class V>
[[gnu::always_inline]] inline WindowBits Classify(const char* p) {
  const auto cr = V::Splat(kCR);
  const auto lf = V::Splat(kLF);
  const auto top = V::Splat(kEndOfData);
  WindowBits bits;
  for (size_t k = 0; k < kWindow / V::kBytes; ++k) {
    const auto v = V::Load(p + V::kBytes * k);
    const auto isCr = V::Equal(v, cr);
    const auto isLf = V::Equal(v, lf);
    bits.cr |= vectors::Placed<V>(V::Mask(isCr), k);
    bits.lf |= vectors::Placed<V>(V::Mask(isLf), k);
    bits.other |= vectors::Placed<V>(V::Mask(V::AndNot(V::Or(isCr, isLf), V::AtMost(v, top))), k);
  }
  return bits;
}

// The positions of one code in the window, for the rare windows that hold
// codes other than CR and LF below 27.
template <class V>
[[gnu::always_inline]] inline uint64_t Positions(const char* p, char code) {
  const auto wanted = V::Splat(static_cast<uint8_t>(code));
  uint64_t bits = 0;
  for (size_t k = 0; k < kWindow / V::kBytes; ++k)
    bits |= vectors::Placed<V>(V::Mask(V::Equal(V::Load(p + V::kBytes * k), wanted)), k);
  return bits;
}

// What a window's bytes say of its lines.
struct WindowLines {
  uint64_t ends = 0;    // the line ends
  uint64_t take = 0;    // those before the first byte the line reader would act on
  uint64_t loneLf = 0;  // by the CR rule: the LFs that are characters
};

struct Run {
  size_t lines = 0;
  size_t bytes = 0;
};

// The search of one block, by either rule, looking at windows through V.
template <class V, bool kLfRule>
class RunTaker {
 public:
  [[gnu::always_inline]] RunTaker(std::string_view block, const PlainLineLimits& limits,
                                  uint32_t* ends)
      : block_(block), limits_(limits), ends_(ends) {}

  [[gnu::always_inline]] Run Take() {
    bool stopped = limits_.lines == 0;
    char padded[kWindow];  // apart from the state, which stays in registers
    for (size_t i = 0; i < block_.size() && !stopped; i += kWindow) {
      const char* w = WindowAt(i, padded, stopped);
      const WindowBits bits = Classify<V>(w);
      const WindowLines lines = kLfRule ? ByLfRule(w, bits, stopped) : ByCrRule(w, bits, stopped);
      stopped = Enter(i, lines.take) || stopped;
      crBefore_ = bits.cr >> 63;
      loneLfBefore_ = lines.loneLf >> 63;
      lineStart_ = lines.ends >> 63;
    }
    return {lines_, taken_};
  }

 private:
  static constexpr size_t kEndBytes = kLfRule ? 1 : 2;
  static constexpr size_t kMostEnds = kWindow / kEndBytes;

  // The window at i; the last one, padded, where the block ends inside it.
  [[gnu::always_inline]] const char* WindowAt(size_t i, char (&padded)[kWindow], bool& last) const {
    if (i + kWindow <= block_.size()) return block_.data() + i;
    std::memset(padded, kNeutral, kWindow);
    std::memcpy(padded, block_.data() + i, block_.size() - i);
    last = true;
    return padded;
  }

  // Each sets `stops` where the run ends in the window.
  [[gnu::always_inline]] WindowLines ByLfRule(const char* w, const WindowBits& bits,
                                              bool& stops) const {
    WindowLines lines{.ends = bits.lf, .take = bits.lf};
    // The usual window: no code below 27 but LF.
    if ((bits.other | bits.cr) == 0) return lines;
    return Cut(lines, bits.cr | OtherStops(w, bits, lines.ends), stops);
  }

  [[gnu::always_inline]] WindowLines ByCrRule(const char* w, const WindowBits& bits,
                                              bool& stops) const {
    const uint64_t afterCr = (bits.cr << 1) | crBefore_;
    WindowLines lines{.ends = bits.lf, .take = bits.lf};
    // The usual window: every LF right after a CR, every CR right before a
    // LF (the last byte's is the next window's first), no other code below 27.
    if ((bits.other | (loneLfBefore_ & bits.cr)) == 0 && bits.lf == afterCr) return lines;
    lines.ends = bits.lf & afterCr;
    lines.loneLf = bits.lf & ~afterCr;
    lines.take = lines.ends;
    // A CR without its LF; a LF that is a character of the line right before
    // a CR. The window's last byte is judged with the next window.
    const uint64_t stopsAt = (bits.cr & ~(bits.lf >> 1) & ~kLastBit) | (crBefore_ & ~bits.lf) |
                             (lines.loneLf & (bits.cr >> 1)) | (loneLfBefore_ & bits.cr);
    return Cut(lines, stopsAt | OtherStops(w, bits, lines.ends), stops);
  }

  // The codes 0 and 26, and a form feed that begins a line when the run stops before one.
  [[gnu::always_inline]] uint64_t OtherStops(const char* w, const WindowBits& bits,
                                             uint64_t lineEnds) const {
    if (bits.other == 0) return 0;
    uint64_t stops = Positions<V>(w, 0) | Positions<V>(w, kEndOfData);
    if (limits_.beforeFormFeed)
      stops |= Positions<V>(w, kFormFeed) & ((lineEnds << 1) | lineStart_);
    return stops;
  }

  // The lines end before the first byte in `stopsAt`.
  [[gnu::always_inline]] static WindowLines Cut(WindowLines lines, uint64_t stopsAt, bool& stops) {
    if (stopsAt != 0) {
      lines.take &= (stopsAt & (~stopsAt + 1)) - 1;
      stops = true;
    }
    return lines;
  }

  // Enters the lines ending in `take` of the window at i; whether a limit ends the run.
  [[gnu::always_inline]] bool Enter(size_t i, uint64_t take) {
    if (lines_ + kMostEnds <= limits_.lines && i + kWindow <= limits_.bytes &&
        i + kWindow - taken_ - kEndBytes <= limits_.characters) [[likely]] {
      EnterAll(i, take);
    } else if (EnterOneByOne(i, take)) {
      return true;
    }
    return lines_ == limits_.lines;
  }

  // No limit can be reached in the window: its line ends are entered four at
  // a time without a branch for each (entries past the last are overwritten
  // later or never read), and counted at once.
  [[gnu::always_inline]] void EnterAll(size_t i, uint64_t take) {
    if (ends_ != nullptr) {
      uint32_t* out = ends_ + lines_;
      const uint64_t after = i + 1;
      uint64_t rest = take;
      do {
        // Two entries a store: separate stores of four compile to slow vector inserts.
        uint64_t pair[2];
        for (uint64_t& two : pair) {
          const uint64_t first = after + uint64_t(__builtin_ctzll(rest | kLastBit));
          rest &= rest - 1;
          const uint64_t second = after + uint64_t(__builtin_ctzll(rest | kLastBit));
          rest &= rest - 1;
          two = first | (second << 32);
        }
        std::memcpy(out, pair, sizeof pair);
        out += 4;
      } while (rest != 0);
    }
    if (take != 0) taken_ = i + kWindow - size_t(__builtin_clzll(take));
    lines_ += size_t(__builtin_popcountll(take));
  }

  // Whether a limit stopped the lines before their end.
  [[gnu::always_inline]] bool EnterOneByOne(size_t i, uint64_t take) {
    for (; take != 0; take &= take - 1) {
      const size_t end = i + size_t(__builtin_ctzll(take)) + 1;
      if (lines_ == limits_.lines || end - taken_ - kEndBytes > limits_.characters ||
          end > limits_.bytes)
        return true;
      if (ends_ != nullptr) ends_[lines_] = static_cast<uint32_t>(end);
      ++lines_;
      taken_ = end;
    }
    return false;
  }

  const std::string_view block_;
  const PlainLineLimits limits_;
  uint32_t* const ends_;
  size_t lines_ = 0;
  size_t taken_ = 0;  // offset just past the last line taken
  // What the window before says about the first byte of this one (bit 0):
  // the byte before is a CR of this run, or a LF that is a character.
  uint64_t crBefore_ = 0;
  uint64_t loneLfBefore_ = 0;
  uint64_t lineStart_ = 1;  // bit 0: the window's first byte starts a line
};

template <class V>
[[gnu::always_inline]] inline Run TakeRun(bool lfRule, std::string_view block,
                                          const PlainLineLimits& limits, uint32_t* ends) {
  return lfRule ? RunTaker<V, true>(block, limits, ends).Take()
                : RunTaker<V, false>(block, limits, ends).Take();
}

using RunKernel = Run (*)(bool lfRule, std::string_view block, const PlainLineLimits& limits,
                          uint32_t* ends);

Run TakeRunPortable(bool lfRule, std::string_view block, const PlainLineLimits& limits,
                    uint32_t* ends) {
  return TakeRun<vectors::Word>(lfRule, block, limits, ends);
}

#if defined(KV_X86_VECTORS)
Run TakeRunSse2(bool lfRule, std::string_view block, const PlainLineLimits& limits,
                uint32_t* ends) {
  return TakeRun<vectors::Sse2>(lfRule, block, limits, ends);
}

[[gnu::target("avx2")]] Run TakeRunAvx2(bool lfRule, std::string_view block,
                                        const PlainLineLimits& limits, uint32_t* ends) {
  return TakeRun<vectors::Avx2>(lfRule, block, limits, ends);
}
#endif

constexpr simd::Build<RunKernel> kBuilds[] = {
    {InstructionSet::kPortable, TakeRunPortable},
#if defined(KV_X86_VECTORS)
    {InstructionSet::kSse2, TakeRunSse2},
    {InstructionSet::kAvx2, TakeRunAvx2},
#endif
};

size_t TakeWith(RunKernel kernel, int file, const PlainLineLimits& limits, uint32_t* ends) {
  const Run run = kernel(LineEndsOf(file) == LineEnds::kLf, base::Buffered(file), limits, ends);
  base::Consume(file, run.bytes);
  return run.lines;
}

}  // namespace

size_t TakePlainLines(int file, const PlainLineLimits& limits, uint32_t* ends) {
  static const RunKernel best =
      simd::BuildFor<RunKernel>(kBuilds, simd::BestOf<RunKernel>(kBuilds));
  return TakeWith(best, file, limits, ends);
}

size_t TakePlainLines(int file, const PlainLineLimits& limits, uint32_t* ends,
                      simd::InstructionSet set) {
  return TakeWith(simd::BuildFor<RunKernel>(kBuilds, set), file, limits, ends);
}

}  // namespace document
