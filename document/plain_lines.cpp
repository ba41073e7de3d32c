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

// What the window before says about the first byte of this one (bit 0).
struct Carry {
  uint64_t crBefore = 0;      // the byte before is a CR of this run
  uint64_t loneLfBefore = 0;  // the byte before is a LF that is a character
  uint64_t lineStart = 1;     // the byte starts a line
};

// What a window's bytes say of its lines.
struct WindowLines {
  uint64_t ends = 0;    // the line ends
  uint64_t take = 0;    // those before the first byte the line reader would act on
  uint64_t loneLf = 0;  // by the CR rule: the LFs that are characters
};

// The codes 0 and 26, and, when the run stops before one, a form feed that begins a line.
template <class V>
[[gnu::always_inline]] inline uint64_t OtherStops(const char* w, const WindowBits& bits,
                                                  uint64_t lineStarts, bool beforeFormFeed) {
  if (bits.other == 0) return 0;
  uint64_t stops = Positions<V>(w, 0) | Positions<V>(w, kEndOfData);
  if (beforeFormFeed) stops |= Positions<V>(w, kFormFeed) & lineStarts;
  return stops;
}

// The lines end before the first byte in `stopsAt`, if any; then the run stops.
[[gnu::always_inline]] inline WindowLines Cut(WindowLines lines, uint64_t stopsAt, bool& stops) {
  if (stopsAt != 0) {
    lines.take &= (stopsAt & (~stopsAt + 1)) - 1;
    stops = true;
  }
  return lines;
}

template <class V>
[[gnu::always_inline]] inline WindowLines ByLfRule(const char* w, const WindowBits& bits,
                                                   const Carry& carry, bool beforeFormFeed,
                                                   bool& stops) {
  const WindowLines lines{.ends = bits.lf, .take = bits.lf};
  // The usual window: no code below 27 but LF.
  if ((bits.other | bits.cr) == 0) return lines;
  const uint64_t lineStarts = (lines.ends << 1) | carry.lineStart;
  return Cut(lines, bits.cr | OtherStops<V>(w, bits, lineStarts, beforeFormFeed), stops);
}

template <class V>
[[gnu::always_inline]] inline WindowLines ByCrRule(const char* w, const WindowBits& bits,
                                                   const Carry& carry, bool beforeFormFeed,
                                                   bool& stops) {
  const uint64_t afterCr = (bits.cr << 1) | carry.crBefore;
  // The usual window: every LF right after a CR, every CR right before a
  // LF (the last byte's is the next window's first), no other code below 27.
  if ((bits.other | (carry.loneLfBefore & bits.cr)) == 0 && bits.lf == afterCr)
    return {.ends = bits.lf, .take = bits.lf};
  const uint64_t ends = bits.lf & afterCr;
  const uint64_t loneLf = bits.lf & ~afterCr;
  // A CR without its LF; a LF that is a character of the line right before
  // a CR. The window's last byte is judged with the next window.
  const uint64_t stopsAt = (bits.cr & ~(bits.lf >> 1) & ~kLastBit) | (carry.crBefore & ~bits.lf) |
                           (loneLf & (bits.cr >> 1)) | (carry.loneLfBefore & bits.cr);
  const uint64_t lineStarts = (ends << 1) | carry.lineStart;
  return Cut({.ends = ends, .take = ends, .loneLf = loneLf},
             stopsAt | OtherStops<V>(w, bits, lineStarts, beforeFormFeed), stops);
}

// The lines taken: how many, and the offset just past the last.
struct Run {
  size_t lines = 0;
  size_t bytes = 0;
};

// The lines ending in `take` of the window at i, where no limit can be
// reached: entered four at a time without a branch for each (entries past
// the last are overwritten later or never read), and counted at once.
[[gnu::always_inline]] inline Run EnterAll(Run run, size_t i, uint64_t take, uint32_t* ends) {
  if (ends != nullptr) {
    uint32_t* out = ends + run.lines;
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
  if (take != 0) run.bytes = i + kWindow - size_t(__builtin_clzll(take));
  run.lines += size_t(__builtin_popcountll(take));
  return run;
}

// The same one line at a time, up to the first that a limit keeps out;
// whether none was.
template <size_t kEndBytes>
[[gnu::always_inline]] inline bool EnterOneByOne(Run& run, size_t i, uint64_t take,
                                                 const PlainLineLimits& limits, uint32_t* ends) {
  for (; take != 0; take &= take - 1) {
    const size_t end = i + size_t(__builtin_ctzll(take)) + 1;
    if (run.lines == limits.lines || end - run.bytes - kEndBytes > limits.characters ||
        end > limits.bytes)
      return false;
    if (ends != nullptr) ends[run.lines] = static_cast<uint32_t>(end);
    ++run.lines;
    run.bytes = end;
  }
  return true;
}

// Stretches passed over whole where nothing limits a run and no line end is
// entered (the page scan's runs): a stretch whose every byte is as in a
// plain line of the run needs neither masks nor line ends, only its lines
// counted. By the CR rule that is every LF right after a CR and every CR
// right before a LF (the last byte's is judged with the next byte), so with
// the byte before a character or a line's end every CR LF in it is a line
// end; by the LF rule it is no CR. Neither may hold a code 0, 26 or 12 (a
// form feed that begins no line passes too: it is left to the windows).
constexpr size_t kStretch = 4 * kWindow;

struct Stretches {
  size_t end = 0;          // just past the last stretch passed over
  size_t lines = 0;        // the line ends in them
  size_t lastWithEnd = 0;  // where the last of them with a line end starts, plus 1; or 0
};

// Where a vector holds a code 0, 12 or 26: by one lookup where the type has
// one (each code the only one of its low nibble, 0 standing for no code),
// else compared with each.
template <class V>
constexpr bool kSpecialsByLookup = requires(typename V::Type a) {
  V::ByLowNibble(a, a);
};
constexpr uint8_t kSpecialByLowNibble[16] = {0, 0, 0,          0, 0,         0, 0, 0,
                                             0, 0, kEndOfData, 0, kFormFeed, 0, 0, 0};

template <class V>
[[gnu::always_inline]] inline typename V::Type Specials(typename V::Type v) {
  if constexpr (kSpecialsByLookup<V>) {
    return V::Equal(V::ByLowNibble(V::Table16(kSpecialByLowNibble), v), v);
  } else {
    return V::Or(V::Or(V::Equal(v, V::Splat(0)), V::Equal(v, V::Splat(kFormFeed))),
                 V::Equal(v, V::Splat(kEndOfData)));
  }
}

// The stretches from `at` (at least 1) on, up to the first that is not plain
// or does not fit in the block.
template <class V, bool kLfRule>
[[gnu::always_inline]] inline Stretches PassStretches(std::string_view block, size_t at) {
  const auto cr = V::Splat(kCR);
  const auto lf = V::Splat(kLF);
  Stretches passed{.end = at};
  for (; passed.end + kStretch <= block.size(); passed.end += kStretch) {
    const char* p = block.data() + passed.end;
    auto unusual = V::Zero();
    auto lineEnds = V::Zero();
    for (size_t k = 0; k < kStretch; k += V::kBytes) {
      const auto v = V::Load(p + k);
      const auto isLf = V::Equal(v, lf);
      const auto misfit =
          kLfRule ? V::Equal(v, cr) : V::Xor(isLf, V::Equal(V::Load(p + k - 1), cr));
      unusual = V::Or(unusual, V::Or(misfit, Specials<V>(v)));
      lineEnds = V::AddWhere(lineEnds, isLf);
    }
    if (V::AnyTopBit(unusual)) break;
    const size_t count = V::SumBytes(lineEnds);
    if (count != 0) passed.lastWithEnd = passed.end + 1;
    passed.lines += count;
  }
  return passed;
}

// The run after the stretches passed over, and what their last byte says
// about the next.
[[gnu::always_inline]] inline Run AfterStretches(Run run, const Stretches& passed,
                                                 std::string_view block, Carry& carry) {
  run.lines += passed.lines;
  if (passed.lastWithEnd != 0) {
    const std::string_view last = block.substr(passed.lastWithEnd - 1, kStretch);
    run.bytes = passed.lastWithEnd - 1 + last.rfind(kLF) + 1;
  }
  const char before = block[passed.end - 1];
  carry = {uint64_t(before == kCR), 0, uint64_t(before == kLF)};
  return run;
}

// The search of one block by either rule, looking at windows through V.
template <class V, bool kLfRule>
[[gnu::always_inline]] inline Run TakeRun(std::string_view block, const PlainLineLimits& limits,
                                          uint32_t* ends) {
  constexpr size_t kEndBytes = kLfRule ? 1 : 2;
  constexpr size_t kMostEnds = kWindow / kEndBytes;
  Run run;
  Carry carry;
  char padded[kWindow];  // the last window, where the block ends inside it
  bool stopped = limits.lines == 0;
  // Where stretches may be passed over: never where a limit counts, and not
  // again within a stretch found not plain.
  const bool unlimited = ends == nullptr && limits.lines == SIZE_MAX &&
                         limits.characters == SIZE_MAX && limits.bytes == SIZE_MAX;
  size_t stretchesFrom = unlimited ? kWindow : SIZE_MAX;
  for (size_t i = 0; i < block.size() && !stopped; i += kWindow) {
    if (i >= stretchesFrom && carry.loneLfBefore == 0) {
      const Stretches passed = PassStretches<V, kLfRule>(block, i);
      if (passed.end != i) {
        run = AfterStretches(run, passed, block, carry);
        i = passed.end;
        if (i >= block.size()) break;
      }
      stretchesFrom = i + kStretch;
    }
    const char* w = block.data() + i;
    if (i + kWindow > block.size()) {
      std::memset(padded, kNeutral, kWindow);
      std::memcpy(padded, w, block.size() - i);
      w = padded;
      stopped = true;
    }
    const WindowBits bits = Classify<V>(w);
    const WindowLines lines = kLfRule ? ByLfRule<V>(w, bits, carry, limits.beforeFormFeed, stopped)
                                      : ByCrRule<V>(w, bits, carry, limits.beforeFormFeed, stopped);
    if (run.lines + kMostEnds <= limits.lines && i + kWindow <= limits.bytes &&
        i + kWindow - run.bytes - kEndBytes <= limits.characters) {
      run = EnterAll(run, i, lines.take, ends);
    } else if (!EnterOneByOne<kEndBytes>(run, i, lines.take, limits, ends)) {
      stopped = true;
    }
    stopped = stopped || run.lines == limits.lines;
    carry = {bits.cr >> 63, lines.loneLf >> 63, lines.ends >> 63};
  }
  return run;
}

// Built apart for each rule, and for runs with their line ends entered and
// without (the page scan's), so that the loop of each tests neither.
template <class V>
[[gnu::always_inline]] inline Run TakeRun(bool lfRule, std::string_view block,
                                          const PlainLineLimits& limits, uint32_t* ends) {
  if (ends == nullptr)
    return lfRule ? TakeRun<V, true>(block, limits, nullptr)
                  : TakeRun<V, false>(block, limits, nullptr);
  return lfRule ? TakeRun<V, true>(block, limits, ends) : TakeRun<V, false>(block, limits, ends);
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

size_t TakeWith(RunKernel kernel, LineReader& reader, const PlainLineLimits& limits,
                uint32_t* ends) {
  base::File& file = reader.File();
  const Run run = kernel(reader.Rule() == LineEnds::kLf, file.Buffered(), limits, ends);
  file.Consume(run.bytes);
  return run.lines;
}

}  // namespace

size_t TakePlainLines(LineReader& reader, const PlainLineLimits& limits, uint32_t* ends) {
  static const RunKernel best =
      simd::BuildFor<RunKernel>(kBuilds, simd::BestOf<RunKernel>(kBuilds));
  return TakeWith(best, reader, limits, ends);
}

size_t TakePlainLines(LineReader& reader, const PlainLineLimits& limits, uint32_t* ends,
                      simd::InstructionSet set) {
  return TakeWith(simd::BuildFor<RunKernel>(kBuilds, set), reader, limits, ends);
}

}  // namespace document
