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
#include "document/plain_lines_testing.h"
#include "document/wide_search.h"

#include <cstring>
#include <string_view>

#include "base/files.h"
#include "document/line_reader.h"
#include "document/simd.h"

namespace document {

namespace {

constexpr char kNeutral = 'x';  // fills the window past the end of the block
constexpr size_t kWindow = 64;
constexpr uint64_t kLastBit = uint64_t{1} << 63;

struct WindowBits {
  uint64_t cr = 0;
  uint64_t lf = 0;
  uint64_t other = 0;  // codes 0 to 26 that are neither CR nor LF
};

// Windows looked at 16 bytes at a time (SSE2, every x86-64), or 32 at a
// time where the processor has AVX2.
struct Sse2 {
#if defined(__SSE2__)
  static uint64_t Bits(__m128i mask, int part) {
    return uint64_t(uint32_t(_mm_movemask_epi8(mask))) << (16 * part);
  }
#endif
  static WindowBits Classify(const char* p) {
    WindowBits bits;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8(kCR);
    const __m128i lf = _mm_set1_epi8(kLF);
    const __m128i top = _mm_set1_epi8(kEndOfData);
    for (int part = 0; part < 4; ++part) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
      const __m128i isCr = _mm_cmpeq_epi8(v, cr);
      const __m128i isLf = _mm_cmpeq_epi8(v, lf);
      const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, top), v);
      bits.cr |= Bits(isCr, part);
      bits.lf |= Bits(isLf, part);
      bits.other |= Bits(_mm_andnot_si128(_mm_or_si128(isCr, isLf), low), part);
    }
#else
    for (size_t i = 0; i < kWindow; ++i) {
      const unsigned char c = static_cast<unsigned char>(p[i]);
      const uint64_t bit = uint64_t{1} << i;
      if (c == kCR) {
        bits.cr |= bit;
      } else if (c == kLF) {
        bits.lf |= bit;
      } else if (c <= kEndOfData) {
        bits.other |= bit;
      }
    }
#endif
    return bits;
  }
  // The positions of one code in the window, for the rare windows that hold
  // codes other than CR and LF below 27.
  static uint64_t Positions(const char* p, char code) {
    uint64_t bits = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(code);
    for (int part = 0; part < 4; ++part) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
      bits |= Bits(_mm_cmpeq_epi8(v, wanted), part);
    }
#else
    for (size_t i = 0; i < kWindow; ++i) bits |= uint64_t(p[i] == code) << i;
#endif
    return bits;
  }
};

#if defined(KV_HAVE_AVX2)
struct Avx2 {
  [[gnu::target("avx2")]] static uint64_t Bits(__m256i mask, int part) {
    return uint64_t(uint32_t(_mm256_movemask_epi8(mask))) << (32 * part);
  }
  [[gnu::target("avx2")]] static WindowBits Classify(const char* p) {
    WindowBits bits;
    const __m256i cr = _mm256_set1_epi8(kCR);
    const __m256i lf = _mm256_set1_epi8(kLF);
    const __m256i top = _mm256_set1_epi8(kEndOfData);
    for (int part = 0; part < 2; ++part) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * part));
      const __m256i isCr = _mm256_cmpeq_epi8(v, cr);
      const __m256i isLf = _mm256_cmpeq_epi8(v, lf);
      const __m256i low = _mm256_cmpeq_epi8(_mm256_min_epu8(v, top), v);
      bits.cr |= Bits(isCr, part);
      bits.lf |= Bits(isLf, part);
      bits.other |= Bits(_mm256_andnot_si256(_mm256_or_si256(isCr, isLf), low), part);
    }
    return bits;
  }
  [[gnu::target("avx2")]] static uint64_t Positions(const char* p, char code) {
    const __m256i wanted = _mm256_set1_epi8(code);
    uint64_t bits = 0;
    for (int part = 0; part < 2; ++part) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * part));
      bits |= Bits(_mm256_cmpeq_epi8(v, wanted), part);
    }
    return bits;
  }
};
#endif

// The search itself, for either way of looking at a window and either rule.
template <class Way, bool kLfRule>
[[gnu::always_inline]] inline size_t TakeRun(base::File& file, const PlainLineLimits& limits,
                                             uint32_t* ends) {
  constexpr size_t kEndBytes = kLfRule ? 1 : 2;
  constexpr size_t kMostEnds = kWindow / kEndBytes;
  const std::string_view block = file.Buffered();
  const char* p = block.data();
  const size_t n = block.size();
  size_t lines = 0;
  size_t taken = 0;  // offset just past the last line taken
  // What the window before says about the first byte of this one (bit 0):
  // the byte before is a CR of this run, or a LF that is a character.
  uint64_t crBefore = 0;
  uint64_t loneLfBefore = 0;
  uint64_t lineStart = 1;  // bit 0: the window's first byte starts a line
  char padded[kWindow];
  bool stopped = limits.lines == 0;
  for (size_t i = 0; i < n && !stopped; i += kWindow) {
    const char* w = p + i;
    if (i + kWindow > n) {
      std::memset(padded, kNeutral, kWindow);
      std::memcpy(padded, w, n - i);
      w = padded;
      stopped = true;  // the last window
    }
    const WindowBits bits = Way::Classify(w);
    uint64_t lineEnds = bits.lf;
    uint64_t loneLf = 0;
    uint64_t take = bits.lf;
    if constexpr (kLfRule) {
      // The usual window: no code below 27 but LF.
      if ((bits.other | bits.cr) != 0) {
        uint64_t bad = bits.cr;
        if (bits.other != 0) {
          bad |= Way::Positions(w, 0) | Way::Positions(w, kEndOfData);
          if (limits.beforeFormFeed)
            bad |= Way::Positions(w, kFormFeed) & ((lineEnds << 1) | lineStart);
        }
        if (bad != 0) {
          take &= (bad & (~bad + 1)) - 1;  // the line ends before the first bad byte
          stopped = true;
        }
      }
    } else {
      const uint64_t afterCr = (bits.cr << 1) | crBefore;
      // The usual window: every LF right after a CR, every CR right before a
      // LF (the last byte's is the next window's first), no other code below 27.
      if ((bits.other | (loneLfBefore & bits.cr)) != 0 || bits.lf != afterCr) {
        lineEnds = bits.lf & afterCr;
        loneLf = bits.lf & ~afterCr;
        // A CR without its LF; a LF that is a character of the line right
        // before a CR. The window's last byte is judged with the next window.
        uint64_t bad = (bits.cr & ~(bits.lf >> 1) & ~kLastBit) | (crBefore & ~bits.lf) |
                       (loneLf & (bits.cr >> 1)) | (loneLfBefore & bits.cr);
        if (bits.other != 0) {
          bad |= Way::Positions(w, 0) | Way::Positions(w, kEndOfData);
          if (limits.beforeFormFeed)
            bad |= Way::Positions(w, kFormFeed) & ((lineEnds << 1) | lineStart);
        }
        take = lineEnds;
        if (bad != 0) {
          take &= (bad & (~bad + 1)) - 1;  // the line ends before the first bad byte
          stopped = true;
        }
      }
    }
    if (lines + kMostEnds <= limits.lines && i + kWindow <= limits.bytes &&
        i + kWindow - taken - kEndBytes <= limits.characters) {
      // No limit can be reached in this window: its line ends are entered
      // four at a time without a branch for each (entries past the last are
      // overwritten later or never read), and counted at once.
      if (ends != nullptr) {
        uint32_t* out = ends + lines;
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
      if (take != 0) taken = i + kWindow - size_t(__builtin_clzll(take));
      lines += size_t(__builtin_popcountll(take));
      take = 0;
    }
    for (; take != 0; take &= take - 1) {
      const size_t end = i + size_t(__builtin_ctzll(take)) + 1;
      if (lines == limits.lines || end - taken - kEndBytes > limits.characters ||
          end > limits.bytes) {
        stopped = true;
        break;
      }
      if (ends != nullptr) ends[lines] = static_cast<uint32_t>(end);
      ++lines;
      taken = end;
    }
    if (lines == limits.lines) stopped = true;
    crBefore = bits.cr >> 63;
    loneLfBefore = loneLf >> 63;
    lineStart = lineEnds >> 63;
  }
  file.Consume(taken);
  return lines;
}

size_t TakeRunSse2(base::File& file, const PlainLineLimits& limits, uint32_t* ends) {
  return TakeRun<Sse2, false>(file, limits, ends);
}

size_t TakeLfRunSse2(base::File& file, const PlainLineLimits& limits, uint32_t* ends) {
  return TakeRun<Sse2, true>(file, limits, ends);
}

#if defined(KV_HAVE_AVX2)
[[gnu::target("avx2")]] size_t TakeRunAvx2(base::File& file, const PlainLineLimits& limits,
                                           uint32_t* ends) {
  return TakeRun<Avx2, false>(file, limits, ends);
}

[[gnu::target("avx2")]] size_t TakeLfRunAvx2(base::File& file, const PlainLineLimits& limits,
                                             uint32_t* ends) {
  return TakeRun<Avx2, true>(file, limits, ends);
}
#endif

bool wideAllowed = true;

}  // namespace

void AllowWideSearch(bool allowed) {
  wideAllowed = allowed;
}

bool UseWideSearch() {
#if defined(KV_HAVE_AVX2)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 && wideAllowed;
#else
  return false;
#endif
}

size_t TakePlainLines(LineReader& reader, const PlainLineLimits& limits, uint32_t* ends) {
  const bool lfRule = reader.Rule() == LineEnds::kLf;
  base::File& file = reader.File();
#if defined(KV_HAVE_AVX2)
  if (UseWideSearch())
    return lfRule ? TakeLfRunAvx2(file, limits, ends) : TakeRunAvx2(file, limits, ends);
#endif
  return lfRule ? TakeLfRunSse2(file, limits, ends) : TakeRunSse2(file, limits, ends);
}

}  // namespace document
