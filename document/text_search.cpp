// Finding a text. The shown line or title is compared character by character;
// the file's bytes are scanned 64 at a time, each window turned into a bit
// mask of the offsets where both of the anchor's chosen characters stand at
// their distances (case folded by adding 0x20 to a letter), or where a code
// 0 stands. Where the window would reach past the bytes, offsets are looked
// at one by one.
#include "document/text_search.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "document/simd.h"
#include "document/wide_search.h"

namespace document {

namespace {

constexpr size_t kWindow = 64;
constexpr uint8_t kCaseBit = 0x20;
constexpr char kBlank = ' ';
constexpr char kTab = '\t';

bool IsCapital(char c) {
  return c >= 'A' && c <= 'Z';
}
bool IsSmallLetter(char c) {
  return c >= 'a' && c <= 'z';
}
char Lower(char c) {
  return IsCapital(c) ? static_cast<char>(c | kCaseBit) : c;
}

// How often a character stands in the usual document, from the blank (most
// often) on; the scan compares the two that stand least often, so that few
// places need a closer look. Capitals are rarer than small letters.
constexpr std::string_view kSmallLettersByUse = "etaoinshrdlcumwfgypbvkjxqz";
constexpr std::string_view kSignsOften = ".,;:'\"-()";
constexpr std::array<uint8_t, 256> kRarity = [] {
  std::array<uint8_t, 256> rarity{};
  rarity.fill(60);
  rarity[' '] = 0;
  for (size_t i = 0; i < kSmallLettersByUse.size(); ++i) {
    rarity[static_cast<uint8_t>(kSmallLettersByUse[i])] = static_cast<uint8_t>(1 + i);
    rarity[static_cast<uint8_t>(kSmallLettersByUse[i] - kCaseBit)] = static_cast<uint8_t>(40 + i);
  }
  for (char c : kSignsOften) rarity[static_cast<uint8_t>(c)] = 28;
  for (char c = '0'; c <= '9'; ++c) rarity[static_cast<uint8_t>(c)] = 30;
  return rarity;
}();

// The window's bits: offset k is set where both probes hold at k + their
// deltas, or where the byte at k is at most `low` (0, or a tab's 9).
struct Probes {
  TextScan::Probe first;
  TextScan::Probe second;
  uint8_t low;
};

struct Portable {
  static uint64_t Bits(const char* w, const Probes& k) {
    uint64_t bits = 0;
    for (size_t i = 0; i < kWindow; ++i) {
      const uint8_t a = static_cast<uint8_t>(w[i + k.first.delta]) | k.first.orMask;
      const uint8_t b = static_cast<uint8_t>(w[i + k.second.delta]) | k.second.orMask;
      const bool hit =
          (a == k.first.value && b == k.second.value) || static_cast<uint8_t>(w[i]) <= k.low;
      bits |= uint64_t(hit) << i;
    }
    return bits;
  }
};

#if defined(__SSE2__)
struct Sse2 {
  static uint64_t Bits(const char* w, const Probes& k) {
    const __m128i v1 = _mm_set1_epi8(static_cast<char>(k.first.value));
    const __m128i m1 = _mm_set1_epi8(static_cast<char>(k.first.orMask));
    const __m128i v2 = _mm_set1_epi8(static_cast<char>(k.second.value));
    const __m128i m2 = _mm_set1_epi8(static_cast<char>(k.second.orMask));
    const __m128i low = _mm_set1_epi8(static_cast<char>(k.low));
    uint64_t bits = 0;
    for (int part = 0; part < 4; ++part) {
      const char* q = w + 16 * part;
      const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
      const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + k.first.delta));
      const __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + k.second.delta));
      const __m128i hit = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(x1, m1), v1),
                                                     _mm_cmpeq_epi8(_mm_or_si128(x2, m2), v2)),
                                       _mm_cmpeq_epi8(_mm_min_epu8(x0, low), x0));
      bits |= uint64_t(uint32_t(_mm_movemask_epi8(hit))) << (16 * part);
    }
    return bits;
  }
};
#else
using Sse2 = Portable;
#endif

#if defined(KV_HAVE_AVX2)
struct Avx2 {
  [[gnu::target("avx2")]] static uint64_t Bits(const char* w, const Probes& k) {
    const __m256i v1 = _mm256_set1_epi8(static_cast<char>(k.first.value));
    const __m256i m1 = _mm256_set1_epi8(static_cast<char>(k.first.orMask));
    const __m256i v2 = _mm256_set1_epi8(static_cast<char>(k.second.value));
    const __m256i m2 = _mm256_set1_epi8(static_cast<char>(k.second.orMask));
    const __m256i low = _mm256_set1_epi8(static_cast<char>(k.low));
    uint64_t bits = 0;
    for (int part = 0; part < 2; ++part) {
      const char* q = w + 32 * part;
      const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
      const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + k.first.delta));
      const __m256i x2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + k.second.delta));
      const __m256i hit =
          _mm256_or_si256(_mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(x1, m1), v1),
                                           _mm256_cmpeq_epi8(_mm256_or_si256(x2, m2), v2)),
                          _mm256_cmpeq_epi8(_mm256_min_epu8(x0, low), x0));
      bits |= uint64_t(uint32_t(_mm256_movemask_epi8(hit))) << (32 * part);
    }
    return bits;
  }
};
#endif

// The scan's compares, one offset at a time: where the window would reach
// past the bytes, and on processors without vectors.
bool OneIsCandidate(const char* p, size_t size, size_t s, const Probes& k, size_t anchorEnd) {
  if (static_cast<uint8_t>(p[s]) <= k.low) return true;
  if (s + anchorEnd > size) return false;
  return (static_cast<uint8_t>(p[s + k.first.delta]) | k.first.orMask) == k.first.value &&
         (static_cast<uint8_t>(p[s + k.second.delta]) | k.second.orMask) == k.second.value;
}

// The offsets of the window at `base` that are candidates, the first `count` of them.
template <class Way>
[[gnu::always_inline]] inline uint64_t WindowBits(const char* p, size_t size, size_t base,
                                                  size_t count, const Probes& k, size_t anchorEnd) {
  // Looked at whole when every byte it compares lies below size.
  if (base + kWindow - 1 + anchorEnd <= size) {
    const uint64_t bits = Way::Bits(p + base, k);
    return count >= kWindow ? bits : bits & ((uint64_t{1} << count) - 1);
  }
  uint64_t bits = 0;
  for (size_t i = 0; i < count; ++i)
    bits |= uint64_t(OneIsCandidate(p, size, base + i, k, anchorEnd)) << i;
  return bits;
}

template <class Way>
[[gnu::always_inline]] inline size_t ScanForward(const char* p, size_t size, size_t from, size_t to,
                                                 const Probes& k, size_t anchorEnd) {
  for (size_t i = from; i < to; i += kWindow) {
    const uint64_t bits = WindowBits<Way>(p, size, i, std::min(kWindow, to - i), k, anchorEnd);
    if (bits != 0) return i + size_t(__builtin_ctzll(bits));
  }
  return std::string_view::npos;
}

template <class Way>
[[gnu::always_inline]] inline size_t ScanBackward(const char* p, size_t size, size_t from,
                                                  size_t to, const Probes& k, size_t anchorEnd) {
  for (size_t end = to; end > from;) {
    const size_t base = end - from >= kWindow ? end - kWindow : from;
    const uint64_t bits = WindowBits<Way>(p, size, base, end - base, k, anchorEnd);
    if (bits != 0) return base + size_t(63 - __builtin_clzll(bits));
    end = base;
  }
  return std::string_view::npos;
}

size_t ScanSse2(bool forward, const char* p, size_t size, size_t from, size_t to, const Probes& k,
                size_t anchorEnd) {
  return forward ? ScanForward<Sse2>(p, size, from, to, k, anchorEnd)
                 : ScanBackward<Sse2>(p, size, from, to, k, anchorEnd);
}

#if defined(KV_HAVE_AVX2)
[[gnu::target("avx2")]] size_t ScanAvx2(bool forward, const char* p, size_t size, size_t from,
                                        size_t to, const Probes& k, size_t anchorEnd) {
  return forward ? ScanForward<Avx2>(p, size, from, to, k, anchorEnd)
                 : ScanBackward<Avx2>(p, size, from, to, k, anchorEnd);
}
#endif

size_t Scan(bool forward, const char* p, size_t size, size_t from, size_t to, const Probes& k,
            size_t anchorEnd) {
  to = std::min(to, size);
  if (from >= to) return std::string_view::npos;
#if defined(KV_HAVE_AVX2)
  if (UseWideSearch()) return ScanAvx2(forward, p, size, from, to, k, anchorEnd);
#endif
  return ScanSse2(forward, p, size, from, to, k, anchorEnd);
}

}  // namespace

SearchText::SearchText(std::string_view typed, Encoding encoding)
    : typed_(typed),
      bytes_(EncodeTyped(typed, encoding)),
      ignoresCase_(std::none_of(typed.begin(), typed.end(), IsCapital)) {
  lower_ = bytes_;
  for (char& c : lower_) c = Lower(c);
}

bool SearchText::MatchesAt(const char* p) const {
  if (!ignoresCase_) return std::memcmp(p, bytes_.data(), bytes_.size()) == 0;
  for (size_t i = 0; i < lower_.size(); ++i)
    if (Lower(p[i]) != lower_[i]) return false;
  return true;
}

size_t SearchText::Find(std::string_view in, size_t from) const {
  const size_t m = bytes_.size();
  if (in.size() < m || from > in.size() - m) return std::string_view::npos;
  for (size_t i = from; i + m <= in.size(); ++i)
    if (MatchesAt(in.data() + i)) return i;
  return std::string_view::npos;
}

size_t SearchText::Find(std::span<const console::CellCharacter> in, size_t from) const {
  const size_t m = typed_.size();
  if (in.size() < m || from > in.size() - m) return std::string_view::npos;
  auto fold = [this](console::CellCharacter c) {
    return ignoresCase_ && c < 0x80 ? console::CellCharacter(Lower(char(c))) : c;
  };
  for (size_t i = from; i + m <= in.size(); ++i) {
    size_t k = 0;
    while (k < m && fold(in[i + k]) == fold(static_cast<uint8_t>(typed_[k]))) ++k;
    if (k == m) return i;
  }
  return std::string_view::npos;
}

TextScan::TextScan(const SearchText& text) {
  const std::string_view chars = text.Bytes();
  // The anchor: the longest stretch without blanks. A text of blanks only is
  // its own anchor: where no tab shows some of its blanks, they stand in the
  // bytes; where one does, the tab is a candidate itself.
  size_t best = 0, bestSize = 0;
  for (size_t i = 0; i < chars.size();) {
    if (chars[i] == kBlank) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < chars.size() && chars[j] != kBlank) ++j;
    if (j - i > bestSize) {
      best = i;
      bestSize = j - i;
    }
    i = j;
  }
  if (bestSize == 0) {
    extra_ = static_cast<uint8_t>(kTab);
    bestSize = chars.size();
  }
  anchorOffset_ = best;
  anchorSize_ = bestSize;
  anchorEnd_ = best + bestSize;

  // The two rarest characters of the anchor (the same one twice for an anchor of one).
  auto rarity = [&](size_t i) { return kRarity[static_cast<uint8_t>(chars[best + i])]; };
  size_t a = 0;
  for (size_t i = 1; i < bestSize; ++i)
    if (rarity(i) > rarity(a)) a = i;
  size_t b = a;
  for (size_t i = 0; i < bestSize; ++i)
    if (i != a && (b == a || rarity(i) >= rarity(b))) b = i;
  auto probe = [&](size_t i) {
    const char c = chars.empty() ? kBlank : chars[best + i];
    const bool fold = text.IgnoresCase() && IsSmallLetter(c);
    return Probe{static_cast<uint8_t>(c), static_cast<uint8_t>(fold ? kCaseBit : 0), best + i};
  };
  first_ = probe(std::min(a, b));
  second_ = probe(std::max(a, b));
  if (chars.empty()) {
    // Nothing to find: a probe that no byte meets leaves the codes 0.
    first_ = second_ = Probe{0, kCaseBit, 0};
    anchorEnd_ = 1;
  }
}

size_t TextScan::Next(const char* p, size_t size, size_t from, size_t to) const {
  return Scan(/*forward=*/true, p, size, from, to, {first_, second_, extra_}, anchorEnd_);
}

size_t TextScan::Previous(const char* p, size_t size, size_t from, size_t to) const {
  return Scan(/*forward=*/false, p, size, from, to, {first_, second_, extra_}, anchorEnd_);
}

}  // namespace document
