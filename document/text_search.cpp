// Finding a text. A shown line or title is laid out in units and compared
// key for key; the file's bytes are scanned 64 at a time, each window turned
// into a bit mask of the offsets where both of the anchor's chosen bytes
// stand at their distances by their rules (a letter's case bits added), or
// where a code 0 stands. Where the window would reach past the bytes,
// offsets are looked at one by one.
#include "document/text_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "console/glyphs.h"
#include "document/unicode.h"

#include "document/vectors.h"

namespace document {

namespace {

using vectors::kWindow;
constexpr uint8_t kCaseBit = 0x20;
constexpr char kBlank = ' ';
constexpr char kTab = '\t';

// How often a character stands in the usual document, from the blank (most
// often) on; the scan compares the two that stand least often, so that few
// places need a closer look. Capitals are rarer than small letters.
constexpr std::string_view kSmallLettersByUse = "etaoinshrdlcumwfgypbvkjxqz";
constexpr std::string_view kSignsOften = ".,;:'\"-()";
constexpr uint8_t kCapitalsRarity = 40;  // and above: capitals, and the bytes not listed
constexpr std::array<uint8_t, 256> kRarity = [] {
  std::array<uint8_t, 256> rarity{};
  rarity.fill(60);
  rarity[' '] = 0;
  for (size_t i = 0; i < kSmallLettersByUse.size(); ++i) {
    rarity[static_cast<uint8_t>(kSmallLettersByUse[i])] = static_cast<uint8_t>(1 + i);
    rarity[static_cast<uint8_t>(kSmallLettersByUse[i] - kCaseBit)] =
        static_cast<uint8_t>(kCapitalsRarity + i);
  }
  for (char c : kSignsOften) rarity[static_cast<uint8_t>(c)] = 28;
  // The bytes that begin the characters of UTF-8 text beyond ASCII.
  for (int lead = 0xC2; lead <= 0xF4; ++lead) rarity[lead] = 25;
  for (char c = '0'; c <= '9'; ++c) rarity[static_cast<uint8_t>(c)] = 30;
  return rarity;
}();

using simd::InstructionSet;
using Probes = TextScan::Probes;
using ByteRule = SearchText::ByteRule;

// The candidates of the window at w, looked at through V: every byte it
// compares lies in w[0, kWindow - 1 + anchorEnd).
template <class V, bool kThree>
[[gnu::always_inline]] inline uint64_t WholeWindow(const char* w, const Probes& k) {
  const auto v1 = V::Splat(k.first.value);
  const auto m1 = V::Splat(k.first.orMask);
  const auto v2 = V::Splat(k.second.value);
  const auto m2 = V::Splat(k.second.orMask);
  const auto v3 = V::Splat(k.third.value);
  const auto m3 = V::Splat(k.third.orMask);
  const auto low = V::Splat(k.low);
  uint64_t bits = 0;
  for (size_t part = 0; part < kWindow / V::kBytes; ++part) {
    const char* q = w + V::kBytes * part;
    const auto x0 = V::Load(q);
    const auto x1 = V::Load(q + k.first.delta);
    const auto x2 = V::Load(q + k.second.delta);
    auto probed = V::And(V::Equal(V::Or(x1, m1), v1), V::Equal(V::Or(x2, m2), v2));
    if constexpr (kThree)
      probed = V::And(probed, V::Equal(V::Or(V::Load(q + k.third.delta), m3), v3));
    const auto hit = V::Or(probed, V::AtMost(x0, low));
    bits |= vectors::Placed<V>(V::Mask(hit), part);
  }
  return bits;
}

// The scan's compares, one offset at a time: where the window would reach
// past the bytes.
bool OneIsCandidate(const char* p, size_t size, size_t s, const Probes& k) {
  if (static_cast<uint8_t>(p[s]) <= k.low) return true;
  if (s + k.anchorEnd > size) return false;
  for (const TextScan::Probe& probe : {k.first, k.second, k.third})
    if ((static_cast<uint8_t>(p[s + probe.delta]) | probe.orMask) != probe.value) return false;
  return true;
}

// The offsets of the window at `base` that are candidates, the first `count` of them.
template <class V, bool kThree>
[[gnu::always_inline]] inline uint64_t WindowBits(const char* p, size_t size, size_t base,
                                                  size_t count, const Probes& k) {
  // Looked at whole when every byte it compares lies below size.
  if (base + kWindow - 1 + k.anchorEnd <= size) {
    const uint64_t bits = WholeWindow<V, kThree>(p + base, k);
    return count >= kWindow ? bits : bits & ((uint64_t{1} << count) - 1);
  }
  uint64_t bits = 0;
  for (size_t i = 0; i < count; ++i) bits |= uint64_t(OneIsCandidate(p, size, base + i, k)) << i;
  return bits;
}

// Whether the window's offset s, where the probes hold, is a candidate: a
// code up to `low`, or the whole anchor standing by its rules. Looked at
// here, where the window's other offsets are at hand, the places where only
// the probes stand cost no new window each.
bool Stands(const char* p, size_t size, size_t s, const Probes& k, const ByteRule* anchor) {
  if (static_cast<uint8_t>(p[s]) <= k.low) return true;
  if (s + k.anchorEnd > size) return false;
  for (size_t i = 0; i < k.anchorEnd; ++i)
    if ((static_cast<uint8_t>(p[s + i]) | anchor[i].orMask) != anchor[i].value) return false;
  return true;
}

template <class V, bool kThree>
[[gnu::always_inline]] inline size_t ScanForward(const char* p, size_t size, size_t from, size_t to,
                                                 const Probes& k, const ByteRule* anchor) {
  for (size_t i = from; i < to; i += kWindow) {
    for (uint64_t bits = WindowBits<V, kThree>(p, size, i, std::min(kWindow, to - i), k); bits != 0;
         bits &= bits - 1) {
      const size_t s = i + size_t(__builtin_ctzll(bits));
      if (Stands(p, size, s, k, anchor)) return s;
    }
  }
  return std::string_view::npos;
}

template <class V, bool kThree>
[[gnu::always_inline]] inline size_t ScanBackward(const char* p, size_t size, size_t from,
                                                  size_t to, const Probes& k,
                                                  const ByteRule* anchor) {
  for (size_t end = to; end > from;) {
    const size_t base = end - from >= kWindow ? end - kWindow : from;
    for (uint64_t bits = WindowBits<V, kThree>(p, size, base, end - base, k); bits != 0;) {
      const int last = 63 - __builtin_clzll(bits);
      const size_t s = base + size_t(last);
      if (Stands(p, size, s, k, anchor)) return s;
      bits &= ~(uint64_t{1} << last);
    }
    end = base;
  }
  return std::string_view::npos;
}

template <class V>
[[gnu::always_inline]] inline size_t Scan(bool forward, const char* p, size_t size, size_t from,
                                          size_t to, const Probes& k, const ByteRule* anchor) {
  // Built apart for two probes and for three, so that neither loop tests which.
  if (k.third.delta == k.second.delta) {
    return forward ? ScanForward<V, false>(p, size, from, to, k, anchor)
                   : ScanBackward<V, false>(p, size, from, to, k, anchor);
  }
  return forward ? ScanForward<V, true>(p, size, from, to, k, anchor)
                 : ScanBackward<V, true>(p, size, from, to, k, anchor);
}

size_t ScanPortable(bool forward, const char* p, size_t size, size_t from, size_t to,
                    const Probes& k, const ByteRule* anchor) {
  return Scan<vectors::Word>(forward, p, size, from, to, k, anchor);
}

#if defined(KV_X86_VECTORS)
size_t ScanSse2(bool forward, const char* p, size_t size, size_t from, size_t to, const Probes& k,
                const ByteRule* anchor) {
  return Scan<vectors::Sse2>(forward, p, size, from, to, k, anchor);
}

[[gnu::target("avx2")]] size_t ScanAvx2(bool forward, const char* p, size_t size, size_t from,
                                        size_t to, const Probes& k, const ByteRule* anchor) {
  return Scan<vectors::Avx2>(forward, p, size, from, to, k, anchor);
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

// --- The search text.

namespace {

// The first key of the search text's clusters of more than one character.
constexpr SearchKey kClusterKeys = 0x110000;

// A code of an 8-bit text as its glyph's character; the pictures of the
// control codes have no case.
bool HasCase(uint8_t code) {
  return code >= 32 && code != 127;
}

// Each code's key without regard to case: the code whose glyph is its
// glyph's folding, where the code page has it, else the code itself.
const std::array<uint8_t, 256> kFoldedCodes = [] {
  std::array<uint8_t, 256> folded{};
  for (int code = 0; code < 256; ++code) {
    folded[code] = uint8_t(code);
    if (!HasCase(uint8_t(code))) continue;
    const console::CellCharacter cell =
        console::CellCharacterOf(unicode::Folded(console::kGlyphs[code]));
    if (cell < 256 && HasCase(uint8_t(cell))) folded[code] = uint8_t(cell);
  }
  return folded;
}();

// Each code's mask of the bits in which the codes of its other cases differ
// from it, made once: every search text is made of them.
const std::array<uint8_t, 256> kCaseMasks = [] {
  std::array<uint8_t, 256> masks{};
  for (int code = 0; code < 256; ++code)
    for (int other = 0; other < 256; ++other)
      if (kFoldedCodes[other] == kFoldedCodes[code]) masks[code] |= uint8_t(other ^ code);
  return masks;
}();

// A character's UTF-8 bytes, without taking memory: a character is made of
// few, and a search text of many.
struct Utf8Bytes {
  explicit Utf8Bytes(char32_t c) {
    std::string bytes;
    bytes.reserve(4);  // four bytes stay in the string's own room
    console::AppendUtf8(c, bytes);
    size = bytes.size();
    std::copy(bytes.begin(), bytes.end(), b.begin());
  }
  std::array<char, 4> b{};
  size_t size = 0;
};

}  // namespace

SearchText::SearchText(std::string_view text, Encoding encoding)
    : bytes_(text), encoding_(encoding) {
  // A rule a byte, and at most a key a byte: room for them at once.
  keys_.reserve(text.size());
  rules_.reserve(text.size());
  ReadUnits();
  MakeRules();
}

// The case rule first (a capital anywhere), then the keys.
void SearchText::ReadUnits() {
  const std::string_view text = bytes_;
  if (encoding_ == Encoding::kCodePage437) {
    for (char c : text)
      if (HasCase(uint8_t(c)) && unicode::IsCapital(console::kGlyphs[uint8_t(c)]))
        ignoresCase_ = false;
    for (char c : text) keys_.push_back(KeyOfCode(uint8_t(c)));
    return;
  }
  for (size_t i = 0; i < text.size();) {
    const Decoded d = DecodeCharacter(text.data() + i, text.size() - i);
    if (unicode::IsCapital(d.character)) ignoresCase_ = false;
    i += d.length;
  }
  for (size_t i = 0; i < text.size();) {
    const Cluster c = NextCluster(text.data() + i, text.size() - i);
    SearchKey key = KeyOf(text.data() + i, c);
    if (key == kNoKey) {
      // A cluster of its own: kept as compared, found again by KeyOf.
      std::u32string compared;
      for (size_t k = 0; k < c.length;) {
        const Decoded d = DecodeCharacter(text.data() + i + k, c.length - k);
        compared.push_back(ignoresCase_ ? unicode::Folded(d.character) : d.character);
        k += d.length;
      }
      longestCluster_ = std::max(longestCluster_, compared.size());
      clusters_.push_back(compared);
      key = kClusterKeys + SearchKey(clusters_.size() - 1);
    }
    keys_.push_back(key);
    i += c.length;
  }
}

SearchKey SearchText::KeyOfCode(uint8_t code) const {
  return ignoresCase_ ? kFoldedCodes[code] : code;
}

SearchKey SearchText::KeyOf(const char* p, const Cluster& cluster) const {
  if (cluster.characters == 1) {
    return ignoresCase_ && !IsStray(cluster.first) ? unicode::Folded(cluster.first) : cluster.first;
  }
  if (clusters_.empty()) return kNoKey;
  return KeyOfCluster(p, cluster);
}

SearchKey SearchText::KeyOfCluster(const char* p, const Cluster& cluster) const {
  if (cluster.characters > longestCluster_) return kNoKey;  // longer than any of the text's
  // Room for any cluster a text of the prompt's bytes holds; a longer one on the heap.
  char32_t room[kMostSearchBytes];
  std::u32string heap;
  char32_t* compared = room;
  if (cluster.characters > std::size(room)) {
    heap.resize(cluster.characters);
    compared = heap.data();
  }
  size_t count = 0;
  for (size_t k = 0; k < cluster.length && count < cluster.characters;) {
    const Decoded d = DecodeCharacter(p + k, cluster.length - k);
    compared[count++] = ignoresCase_ ? unicode::Folded(d.character) : d.character;
    k += d.length;
  }
  const std::u32string_view characters(compared, count);
  for (size_t n = 0; n < clusters_.size(); ++n)
    if (clusters_[n] == characters) return kClusterKeys + SearchKey(n);
  return kNoKey;
}

size_t SearchText::Find(std::u32string_view keys, size_t from) const {
  if (from > keys.size()) return std::u32string_view::npos;
  return keys.find(keys_, from);
}

bool SearchText::IsIn(std::string_view text) const {
  // Kept from call to call: the page list asks this of every title in turn.
  thread_local std::u32string keys;
  keys.clear();
  if (encoding_ == Encoding::kCodePage437) {
    for (char c : text) keys.push_back(KeyOfCode(uint8_t(c)));
  } else {
    for (size_t i = 0; i < text.size();) {
      const Cluster c = NextCluster(text.data() + i, text.size() - i);
      keys.push_back(KeyOf(text.data() + i, c));
      i += c.length;
    }
  }
  return Find(keys) != std::u32string_view::npos;
}

// Each byte's rule from the cases of its character that the text matches.
void SearchText::MakeRules() {
  const std::string_view text = bytes_;
  if (encoding_ == Encoding::kCodePage437) {
    for (char c : text) {
      const uint8_t code = uint8_t(c);
      const uint8_t mask = ignoresCase_ ? kCaseMasks[code] : 0;
      rules_.push_back({uint8_t(code | mask), mask, true, mask});
    }
    return;
  }
  for (size_t i = 0; i < text.size();) {
    const Decoded d = DecodeCharacter(text.data() + i, text.size() - i);
    const std::string_view own = text.substr(i, d.length);
    std::u32string_view cases = unicode::SameFolded(d.character);
    if (!ignoresCase_ || IsStray(d.character) || cases.empty()) cases = {};
    std::array<char, 4> masks{};
    uint8_t leadMask = 0;
    bool fixed = true;
    for (char32_t other : cases) {
      const Utf8Bytes bytes(other);
      leadMask |= uint8_t(bytes.b[0] ^ own[0]);
      if (bytes.size != own.size()) {
        fixed = false;
        continue;
      }
      for (size_t k = 0; k < own.size(); ++k) masks[k] = char(masks[k] | (bytes.b[k] ^ own[k]));
    }
    for (size_t k = 0; k < own.size(); ++k) {
      const uint8_t mask = uint8_t(masks[k]);
      rules_.push_back(
          {uint8_t(uint8_t(own[k]) | mask), mask, fixed, k == 0 ? uint8_t(mask | leadMask) : mask});
    }
    allFixed_ = allFixed_ && fixed;
    i += d.length;
  }
}

bool SearchText::MatchesAt(const char* p) const {
  for (size_t i = 0; i < rules_.size(); ++i)
    if ((uint8_t(p[i]) | rules_[i].orMask) != rules_[i].value) return false;
  return true;
}

InstructionSet TextScan::BestSet() {
  static const InstructionSet best = simd::BestOf<Kernel>(kBuilds);
  return best;
}

TextScan::TextScan(const SearchText& text) : TextScan(text, BestSet()) {}

namespace {

// The longest run of bytes that are not blanks and whose characters have a
// fixed length in every case: [offset, offset + size).
struct Run {
  size_t offset = 0;
  size_t size = 0;
};
Run LongestFixedRun(const SearchText& text) {
  const std::string_view bytes = text.Bytes();
  const auto rules = text.Rules();
  auto inRun = [&](size_t i) { return bytes[i] != kBlank && rules[i].fixed; };
  Run best;
  for (size_t i = 0; i < bytes.size();) {
    if (!inRun(i)) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < bytes.size() && inRun(j)) ++j;
    if (j - i > best.size) best = {i, j - i};
    i = j;
  }
  return best;
}

// How seldom a byte stands where its rule holds: the bits of its mask
// beyond a letter's case each let twice as many bytes meet it.
int RarityOf(const SearchText::ByteRule& rule) {
  return int(kRarity[rule.value]) - 10 * std::popcount(uint8_t(rule.orMask & ~kCaseBit));
}

}  // namespace

TextScan::TextScan(const SearchText& text, InstructionSet set)
    : kernel_(simd::BuildFor<Kernel>(kBuilds, set)) {
  const std::string_view bytes = text.Bytes();
  const auto rules = text.Rules();
  const Run run = LongestFixedRun(text);
  anchorOffset_ = run.offset;
  anchorSize_ = run.size;
  anchor_.assign(rules.begin() + run.offset, rules.begin() + run.offset + run.size);
  if (run.size == 0) {
    const size_t first = bytes.find_first_not_of(kBlank);
    if (first == std::string_view::npos) {
      // A text of blanks only is its own anchor: where no tab shows some of
      // its blanks, they stand in the bytes; where one does, the tab is a
      // candidate itself.
      probes_.low = static_cast<uint8_t>(kTab);
      anchorSize_ = bytes.size();
      anchor_.assign(rules.begin(), rules.end());
    } else {
      // No character of a fixed length: the first byte of the first one.
      anchorOffset_ = first;
      anchorSize_ = 1;
      const uint8_t mask = rules[first].leadMask;
      anchor_ = {{uint8_t(uint8_t(bytes[first]) | mask), mask, false, mask}};
    }
  }
  probes_.anchorEnd = anchorSize_;

  // The two rarest bytes of the anchor (the same one twice for an anchor of one).
  size_t a = 0;
  for (size_t i = 1; i < anchorSize_; ++i)
    if (RarityOf(anchor_[i]) > RarityOf(anchor_[a])) a = i;
  size_t b = a;
  for (size_t i = 0; i < anchorSize_; ++i)
    if (i != a && (b == a || RarityOf(anchor_[i]) >= RarityOf(anchor_[b]))) b = i;
  auto probe = [&](size_t i) { return Probe{anchor_[i].value, anchor_[i].orMask, i}; };
  if (bytes.empty()) {
    // Nothing to find: a probe that no byte meets leaves the codes 0.
    probes_.first = probes_.second = probes_.third = Probe{0, kCaseBit, 0};
    probes_.anchorEnd = 1;
    return;
  }
  probes_.first = probe(std::min(a, b));
  probes_.second = probe(std::max(a, b));
  // A third where neither is rarer than a small letter: the places where
  // two random letters meet are too many to look at one by one.
  size_t c = std::max(a, b);
  if (RarityOf(anchor_[a]) < kCapitalsRarity) {
    for (size_t i = 0; i < anchorSize_; ++i)
      if (i != a && i != b && (c == std::max(a, b) || RarityOf(anchor_[i]) >= RarityOf(anchor_[c])))
        c = i;
  }
  probes_.third = probe(c);
}

bool TextScan::AnchorAt(const char* p) const {
  for (size_t i = 0; i < anchor_.size(); ++i)
    if ((uint8_t(p[i]) | anchor_[i].orMask) != anchor_[i].value) return false;
  return true;
}

size_t TextScan::Next(const char* p, size_t size, size_t from, size_t to) const {
  to = std::min(to, size);
  if (from >= to) return std::string_view::npos;
  return kernel_(/*forward=*/true, p, size, from, to, probes_, anchor_.data());
}

size_t TextScan::Previous(const char* p, size_t size, size_t from, size_t to) const {
  to = std::min(to, size);
  if (from >= to) return std::string_view::npos;
  return kernel_(/*forward=*/false, p, size, from, to, probes_, anchor_.data());
}

}  // namespace document
