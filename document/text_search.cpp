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

#include "document/vectors.h"

namespace document {

namespace {

using vectors::kWindow;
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

using simd::InstructionSet;
using Probes = TextScan::Probes;

// The candidates of the window at w, looked at through V: every byte it
// compares lies in w[0, kWindow - 1 + anchorEnd).
template <class V>
[[gnu::always_inline]] inline uint64_t WholeWindow(const char* w, const Probes& k) {
  const auto v1 = V::Splat(k.first.value);
  const auto m1 = V::Splat(k.first.orMask);
  const auto v2 = V::Splat(k.second.value);
  const auto m2 = V::Splat(k.second.orMask);
  const auto low = V::Splat(k.low);
  uint64_t bits = 0;
  for (size_t part = 0; part < kWindow / V::kBytes; ++part) {
    const char* q = w + V::kBytes * part;
    const auto x0 = V::Load(q);
    const auto x1 = V::Load(q + k.first.delta);
    const auto x2 = V::Load(q + k.second.delta);
    const auto hit =
        V::Or(V::And(V::Equal(V::Or(x1, m1), v1), V::Equal(V::Or(x2, m2), v2)), V::AtMost(x0, low));
    bits |= vectors::Placed<V>(V::Mask(hit), part);
  }
  return bits;
}

// The scan's compares, one offset at a time: where the window would reach
// past the bytes.
bool OneIsCandidate(const char* p, size_t size, size_t s, const Probes& k) {
  if (static_cast<uint8_t>(p[s]) <= k.low) return true;
  if (s + k.anchorEnd > size) return false;
  return (static_cast<uint8_t>(p[s + k.first.delta]) | k.first.orMask) == k.first.value &&
         (static_cast<uint8_t>(p[s + k.second.delta]) | k.second.orMask) == k.second.value;
}

// The offsets of the window at `base` that are candidates, the first `count` of them.
template <class V>
[[gnu::always_inline]] inline uint64_t WindowBits(const char* p, size_t size, size_t base,
                                                  size_t count, const Probes& k) {
  // Looked at whole when every byte it compares lies below size.
  if (base + kWindow - 1 + k.anchorEnd <= size) {
    const uint64_t bits = WholeWindow<V>(p + base, k);
    return count >= kWindow ? bits : bits & ((uint64_t{1} << count) - 1);
  }
  uint64_t bits = 0;
  for (size_t i = 0; i < count; ++i) bits |= uint64_t(OneIsCandidate(p, size, base + i, k)) << i;
  return bits;
}

template <class V>
[[gnu::always_inline]] inline size_t ScanForward(const char* p, size_t size, size_t from, size_t to,
                                                 const Probes& k) {
  for (size_t i = from; i < to; i += kWindow) {
    const uint64_t bits = WindowBits<V>(p, size, i, std::min(kWindow, to - i), k);
    if (bits != 0) return i + size_t(__builtin_ctzll(bits));
  }
  return std::string_view::npos;
}

template <class V>
[[gnu::always_inline]] inline size_t ScanBackward(const char* p, size_t size, size_t from,
                                                  size_t to, const Probes& k) {
  for (size_t end = to; end > from;) {
    const size_t base = end - from >= kWindow ? end - kWindow : from;
    const uint64_t bits = WindowBits<V>(p, size, base, end - base, k);
    if (bits != 0) return base + size_t(63 - __builtin_clzll(bits));
    end = base;
  }
  return std::string_view::npos;
}

template <class V>
[[gnu::always_inline]] inline size_t Scan(bool forward, const char* p, size_t size, size_t from,
                                          size_t to, const Probes& k) {
  return forward ? ScanForward<V>(p, size, from, to, k) : ScanBackward<V>(p, size, from, to, k);
}

size_t ScanPortable(bool forward, const char* p, size_t size, size_t from, size_t to,
                    const Probes& k) {
  return Scan<vectors::Word>(forward, p, size, from, to, k);
}

#if defined(KV_X86_VECTORS)
size_t ScanSse2(bool forward, const char* p, size_t size, size_t from, size_t to, const Probes& k) {
  return Scan<vectors::Sse2>(forward, p, size, from, to, k);
}

[[gnu::target("avx2")]] size_t ScanAvx2(bool forward, const char* p, size_t size, size_t from,
                                        size_t to, const Probes& k) {
  return Scan<vectors::Avx2>(forward, p, size, from, to, k);
}
#endif

constexpr simd::Build<TextScan::Kernel> kBuilds[] = {
    {InstructionSet::kPortable, ScanPortable},
#if defined(KV_X86_VECTORS)
    {InstructionSet::kSse2, ScanSse2},
    {InstructionSet::kAvx2, ScanAvx2},
#endif
};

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

InstructionSet TextScan::BestSet() {
  static const InstructionSet best = simd::BestOf<Kernel>(kBuilds);
  return best;
}

TextScan::TextScan(const SearchText& text) : TextScan(text, BestSet()) {}

TextScan::TextScan(const SearchText& text, InstructionSet set)
    : kernel_(simd::BuildFor<Kernel>(kBuilds, set)) {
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
    probes_.low = static_cast<uint8_t>(kTab);
    bestSize = chars.size();
  }
  anchorOffset_ = best;
  anchorSize_ = bestSize;
  probes_.anchorEnd = best + bestSize;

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
  probes_.first = probe(std::min(a, b));
  probes_.second = probe(std::max(a, b));
  if (chars.empty()) {
    // Nothing to find: a probe that no byte meets leaves the codes 0.
    probes_.first = probes_.second = Probe{0, kCaseBit, 0};
    probes_.anchorEnd = 1;
  }
}

size_t TextScan::Next(const char* p, size_t size, size_t from, size_t to) const {
  to = std::min(to, size);
  if (from >= to) return std::string_view::npos;
  return kernel_(/*forward=*/true, p, size, from, to, probes_);
}

size_t TextScan::Previous(const char* p, size_t size, size_t from, size_t to) const {
  to = std::min(to, size);
  if (from >= to) return std::string_view::npos;
  return kernel_(/*forward=*/false, p, size, from, to, probes_);
}

}  // namespace document
