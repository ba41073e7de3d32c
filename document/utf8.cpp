// UTF-8 text. A character is decoded by the table of valid sequences (no
// overlong forms, no surrogates, nothing above U+10FFFF); anything else is a
// byte of its own. The check runs on whole windows of 64 bytes (a piece
// that ends inside one is kept until the window is full) and keeps, from one
// window to the next, what the sequence in progress still needs.
//
// The vector check looks at each byte with its three predecessors, after
// Keiser and Lemire: a table indexed by the high nibble of the byte before,
// one by its low nibble and one by the high nibble of the byte itself give
// bits for the errors each pair could make (a lead without its continuation,
// a continuation without its lead, an overlong form, a surrogate, a code
// point too large); their AND is the pair's error, except that the bit of
// "two continuations in a row" must be set exactly where the byte two or
// three places back begins a sequence of three or four bytes.
#include "document/utf8.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string>

#include "base/files.h"
#include "console/glyphs.h"
#include "document/unicode.h"
#include "document/vectors.h"

namespace document {

namespace {

// The first byte of a sequence: its length and the range of the byte after it.
struct Lead {
  uint8_t length;  // 0: not a lead (a continuation, or never valid)
  uint8_t low;
  uint8_t high;
};

constexpr Lead LeadOf(uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};  // no overlong form
  if (b == 0xED) return {3, 0x80, 0x9F};  // no surrogate
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};  // no overlong form
  if (b == 0xF4) return {4, 0x80, 0x8F};  // nothing above U+10FFFF
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  return {0, 0, 0};
}

// --- The tables of the vector check. Error bits of a pair of bytes (the
// byte before, the byte):
constexpr uint8_t kTooShort = 1 << 0;      // a lead, then no continuation
constexpr uint8_t kTooLong = 1 << 1;       // ASCII, then a continuation
constexpr uint8_t kOverlong3 = 1 << 2;     // E0, then 80-9F
constexpr uint8_t kTooLarge = 1 << 3;      // F4, then 90-BF; or F5-FF
constexpr uint8_t kSurrogate = 1 << 4;     // ED, then A0-BF
constexpr uint8_t kOverlong2 = 1 << 5;     // C0 or C1
constexpr uint8_t kTooLarge1000 = 1 << 6;  // F5-FF, then 80-8F
constexpr uint8_t kOverlong4 = 1 << 6;     // F0, then 80-8F
constexpr uint8_t kTwoContinuations = 1 << 7;
constexpr uint8_t kCarry = kTooShort | kTooLong | kTwoContinuations;

// By the high nibble of the byte before.
constexpr uint8_t kBeforeHigh[16] = {kTooLong,
                                     kTooLong,
                                     kTooLong,
                                     kTooLong,
                                     kTooLong,
                                     kTooLong,
                                     kTooLong,
                                     kTooLong,
                                     kTwoContinuations,
                                     kTwoContinuations,
                                     kTwoContinuations,
                                     kTwoContinuations,
                                     kTooShort | kOverlong2,
                                     kTooShort,
                                     kTooShort | kOverlong3 | kSurrogate,
                                     kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
// By the low nibble of the byte before.
constexpr uint8_t kBeforeLow[16] = {kCarry | kOverlong3 | kOverlong2 | kOverlong4,
                                    kCarry | kOverlong2,
                                    kCarry,
                                    kCarry,
                                    kCarry | kTooLarge,
                                    kCarry | kTooLarge | kTooLarge1000,
                                    kCarry | kTooLarge | kTooLarge1000,
                                    kCarry | kTooLarge | kTooLarge1000,
                                    kCarry | kTooLarge | kTooLarge1000,
                                    kCarry | kTooLarge | kTooLarge1000,
                                    kCarry | kTooLarge | kTooLarge1000,
                                    kCarry | kTooLarge | kTooLarge1000,
                                    kCarry | kTooLarge | kTooLarge1000,
                                    kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
                                    kCarry | kTooLarge | kTooLarge1000,
                                    kCarry | kTooLarge | kTooLarge1000};
// By the high nibble of the byte itself.
constexpr uint8_t kContinuationBits = kTooLong | kOverlong2 | kTwoContinuations;
constexpr uint8_t kByteHigh[16] = {kTooShort,
                                   kTooShort,
                                   kTooShort,
                                   kTooShort,
                                   kTooShort,
                                   kTooShort,
                                   kTooShort,
                                   kTooShort,
                                   kContinuationBits | kOverlong3 | kTooLarge1000 | kOverlong4,
                                   kContinuationBits | kOverlong3 | kTooLarge,
                                   kContinuationBits | kSurrogate | kTooLarge,
                                   kContinuationBits | kSurrogate | kTooLarge,
                                   kTooShort,
                                   kTooShort,
                                   kTooShort,
                                   kTooShort};

// The reading a byte at a time: a machine of nine states, each a multiple of
// 6, and for every byte a row of 64 bits whose 6 bits at a state's place
// are the next state. One shift and one mask a byte, and the row depends
// on the byte alone, so the bytes go through as fast as the shifts.
enum : uint8_t {
  kAcceptState,  // between characters
  kRejectState,  // invalid: stays so
  kOneMore,      // one continuation to come
  kTwoMore,      // two to come
  kAfterE0,      // two to come, the first A0-BF
  kAfterED,      // two to come, the first 80-9F
  kThreeMore,    // three to come
  kAfterF0,      // three to come, the first 90-BF
  kAfterF4,      // three to come, the first 80-8F
  kStates,
};

constexpr uint8_t NextState(uint8_t state, uint8_t b) {
  if (state == kAcceptState) {
    if (b < 0x80) return kAcceptState;
    if (b >= 0xC2 && b <= 0xDF) return kOneMore;
    if (b == 0xE0) return kAfterE0;
    if (b == 0xED) return kAfterED;
    if (b >= 0xE1 && b <= 0xEF) return kTwoMore;
    if (b == 0xF0) return kAfterF0;
    if (b == 0xF4) return kAfterF4;
    if (b >= 0xF1 && b <= 0xF3) return kThreeMore;
    return kRejectState;
  }
  if (state == kRejectState || b < 0x80 || b > 0xBF) return kRejectState;
  switch (state) {
    case kOneMore:
      return kAcceptState;
    case kTwoMore:
      return kOneMore;
    case kAfterE0:
      return b >= 0xA0 ? kOneMore : kRejectState;
    case kAfterED:
      return b <= 0x9F ? kOneMore : kRejectState;
    case kThreeMore:
      return kTwoMore;
    case kAfterF0:
      return b >= 0x90 ? kTwoMore : kRejectState;
    case kAfterF4:
      return b <= 0x8F ? kTwoMore : kRejectState;
    default:
      return kRejectState;
  }
}

constexpr std::array<uint64_t, 256> kRows = [] {
  std::array<uint64_t, 256> rows{};
  for (int b = 0; b < 256; ++b)
    for (uint8_t state = 0; state < kStates; ++state)
      rows[b] |= uint64_t(NextState(state, uint8_t(b)) * 6) << (state * 6);
  return rows;
}();

constexpr uint64_t kAccept = kAcceptState * 6;  // as Utf8Check's state_ starts
constexpr uint64_t kReject = kRejectState * 6;

inline uint64_t Next(uint64_t state, uint8_t b) {
  return (kRows[b] >> state) & 63;
}

// A vector's last bytes end inside a sequence when the last is a lead, the
// one before a lead of three or four bytes, or the third last one of four:
// subtracting these (with saturation) leaves something there.
constexpr std::array<uint8_t, 64> kEndsWhole = [] {
  std::array<uint8_t, 64> ends{};
  ends.fill(0xFF);
  ends[61] = 0xF0 - 1;
  ends[62] = 0xE0 - 1;
  ends[63] = 0xC0 - 1;
  return ends;
}();

// Groups of four windows of ASCII pass with one test; the others are checked
// without a branch a vector, which the mix of windows in ordinary text would
// mispredict.
constexpr size_t kGroup = 256;

// What the check by the tables compares with, as vectors of V.
template <class V>
struct Tables {
  typename V::Type beforeHigh, beforeLow, byteHigh, thirdLead, fourthLead, continuation, endsWhole;
};

template <class V>
[[gnu::always_inline]] inline Tables<V> TablesOf() {
  return {.beforeHigh = V::Table16(kBeforeHigh),
          .beforeLow = V::Table16(kBeforeLow),
          .byteHigh = V::Table16(kByteHigh),
          .thirdLead = V::Splat(0xE0 - 0x80),
          .fourthLead = V::Splat(0xF0 - 0x80),
          .continuation = V::Splat(0x80),
          .endsWhole = V::Load(kEndsWhole.data() + kEndsWhole.size() - V::kBytes)};
}

// A vector of bytes checked, and what the check of the next one needs of it.
template <class V>
struct Checked {
  typename V::Type bytes;
  // Bit 7 set where the byte begins a sequence of three or four bytes, or
  // the byte before begins one of four: two places on, a continuation is
  // needed. So one look two bytes back finds what the table's pair cannot see.
  typename V::Type leadsOn;
};

// The errors of `bytes` ORed into `errors`, given the vector before.
template <class V>
[[gnu::always_inline]] inline Checked<V> CheckOne(const Tables<V>& t, const typename V::Type& bytes,
                                                  const Checked<V>& before,
                                                  typename V::Type& errors) {
  const auto prev1 = V::template Back<1>(bytes, before.bytes);
  const auto leadsOn = V::OrAnd(V::SubtractSaturated(bytes, t.thirdLead),
                                V::SubtractSaturated(prev1, t.fourthLead), t.continuation);
  const auto pair = V::And3(V::ByHighNibble(t.beforeHigh, prev1),
                            V::ByLowNibble(t.beforeLow, prev1), V::ByHighNibble(t.byteHigh, bytes));
  errors = V::OrXor(errors, V::template Back<2>(leadsOn, before.leadsOn), pair);
  return {bytes, leadsOn};
}

// Whether the window holds a byte from 0x80 on, and where they stand.
template <class V>
[[gnu::always_inline]] inline bool AnyHigh(const unsigned char* p) {
  auto any = V::Load(p);
  for (size_t k = 1; k < vectors::kWindow / V::kBytes; ++k)
    any = V::Or(any, V::Load(p + V::kBytes * k));
  return V::Mask(any) != 0;
}

template <class V>
[[gnu::always_inline]] inline uint64_t HighBytes(const unsigned char* p) {
  uint64_t bits = 0;
  for (size_t k = 0; k < vectors::kWindow / V::kBytes; ++k)
    bits |= vectors::Placed<V>(V::Mask(V::Load(p + V::kBytes * k)), k);
  return bits;
}

}  // namespace

Decoded DecodeCharacter(const char* p, size_t n) {
  const uint8_t b0 = static_cast<uint8_t>(p[0]);
  if (b0 < 0x80) return {b0, 1};
  const Lead lead = LeadOf(b0);
  if (lead.length == 0 || n < lead.length) return {StrayCharacter(b0), 1};
  char32_t c = b0 & (0x7F >> lead.length);
  uint8_t low = lead.low, high = lead.high;
  for (uint32_t k = 1; k < lead.length; ++k) {
    const uint8_t b = static_cast<uint8_t>(p[k]);
    if (b < low || b > high) return {StrayCharacter(b0), 1};
    c = (c << 6) | (b & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {c, lead.length};
}

Utf8Character DecodeUtf8(const char* p, size_t n) {
  const Decoded d = DecodeCharacter(p, n);
  if (d.character < 0x80) return {d.character, 1};
  if (IsStray(d.character)) return {console::CellCharacter(uint8_t(p[0])), 1};
  return {console::CellCharacterOf(d.character), d.length};
}

namespace {

bool IsControl(char32_t c) {
  return c < 0x20 || c == 0x7F;
}

// A cluster that may join more characters, apart from the one-byte case,
// which nearly every cluster is: the break rules' state lives in memory, so
// the sanitizers give this function a frame of its own on every call.
[[gnu::noinline]] Cluster JoinableCluster(const char* p, size_t n) {
  const Decoded first = DecodeCharacter(p, n);
  Cluster cluster{first.character, first.length, 1, 1};
  if (IsStray(first.character)) return cluster;
  if (unicode::Columns(first.character) == 2) cluster.columns = 2;
  int32_t state = 0;
  char32_t before = first.character;
  while (cluster.length < n) {
    const Decoded next = DecodeCharacter(p + cluster.length, n - cluster.length);
    if (IsStray(next.character) || IsControl(next.character) ||
        unicode::Breaks(before, next.character, state))
      break;
    cluster.length += next.length;
    ++cluster.characters;
    before = next.character;
  }
  return cluster;
}

}  // namespace

Cluster NextCluster(const char* p, size_t n) {
  const uint8_t b = static_cast<uint8_t>(p[0]);
  // ASCII before ASCII, and a control code before anything, end there.
  if (b < 0x80 && (n == 1 || static_cast<uint8_t>(p[1]) < 0x80 || IsControl(b)))
    return {b, 1, 1, 1};
  return JoinableCluster(p, n);
}

namespace {

// A cluster of more than one character, apart so that the one-character
// case, which nearly every cell is, takes no room for the characters.
[[gnu::noinline]] console::CellCharacter CellOfCluster(const char* p, const Cluster& cluster,
                                                       console::ClusterTable& clusters) {
  char32_t characters[64];
  std::u32string heap;  // for a cluster longer than that
  size_t count = 0;
  for (size_t i = 0; i < cluster.length;) {
    const Decoded d = DecodeCharacter(p + i, cluster.length - i);
    if (count < std::size(characters)) {
      characters[count] = d.character;
    } else {
      if (heap.empty()) heap.assign(characters, count);
      heap.push_back(d.character);
    }
    ++count;
    i += d.length;
  }
  return clusters.CellOf(heap.empty() ? std::u32string_view(characters, count) : heap);
}

}  // namespace

console::CellCharacter CellOf(const char* p, const Cluster& cluster,
                              console::ClusterTable& clusters) {
  if (cluster.characters > 1) return CellOfCluster(p, cluster, clusters);
  if (IsStray(cluster.first)) return static_cast<uint8_t>(p[0]);
  return console::CellCharacterOf(cluster.first);
}

size_t ColumnCount(std::string_view text, Encoding encoding) {
  if (encoding == Encoding::kCodePage437) return text.size();
  size_t columns = 0;
  for (size_t i = 0; i < text.size();) {
    const Cluster c = NextCluster(text.data() + i, text.size() - i);
    columns += c.columns;
    i += c.length;
  }
  return columns;
}

std::string_view FirstColumns(std::string_view text, size_t columns, Encoding encoding) {
  if (encoding == Encoding::kCodePage437) return text.substr(0, std::min(columns, text.size()));
  size_t i = 0;
  for (size_t taken = 0; i < text.size();) {
    const Cluster c = NextCluster(text.data() + i, text.size() - i);
    if (taken + c.columns > columns) break;
    taken += c.columns;
    i += c.length;
  }
  return text.substr(0, i);
}

void CellsOf(std::string_view text, Encoding encoding, console::ClusterTable& clusters,
             std::vector<console::CellCharacter>& cells) {
  cells.clear();
  if (encoding == Encoding::kCodePage437) {
    cells.assign(text.begin(), text.end());
    for (console::CellCharacter& c : cells) c &= 0xFF;  // the bytes as codes, not as signed chars
    return;
  }
  for (size_t i = 0; i < text.size();) {
    const Cluster c = NextCluster(text.data() + i, text.size() - i);
    cells.push_back(CellOf(text.data() + i, c, clusters));
    if (c.columns == 2) cells.push_back(console::kContinuation);
    i += c.length;
  }
}

// --- The check.

void WatchForUtf8(base::File& file, Utf8Check& check) {
  file.Watch({.take = [](void* context,
                         std::string_view bytes) { static_cast<Utf8Check*>(context)->Feed(bytes); },
              .context = &check});
}

const simd::Build<Utf8Check::Windows> Utf8Check::kBuilds[] = {
    {Way::kPortable, &Utf8Check::WindowsPortable},
#if defined(KV_X86_VECTORS)
    {Way::kSse2, &Utf8Check::WindowsSse2},
    {Way::kAvx2, &Utf8Check::WindowsAvx2},
    {Way::kAvx512, &Utf8Check::WindowsAvx512},
#endif
};

Utf8Check::Way Utf8Check::BestWay() {
  static const Way best = simd::BestOf<Windows>(kBuilds);
  return best;
}

Utf8Check::Utf8Check(Way way) : windows_(simd::BuildFor<Windows>(kBuilds, way)) {}

void Utf8Check::Feed(std::string_view bytes) {
  if (bytes.empty()) return;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  if (stagedCount_ > 0) {
    const size_t take = std::min(kWindow - stagedCount_, n);
    std::memcpy(staged_ + stagedCount_, p, take);
    stagedCount_ += take;
    p += take;
    n -= take;
    if (stagedCount_ < kWindow) return;
    (this->*windows_)(staged_, kWindow);
    stagedCount_ = 0;
  }
  const size_t whole = n - n % kWindow;
  if (whole > 0) (this->*windows_)(p, whole);
  std::memcpy(staged_, p + whole, n - whole);
  stagedCount_ = n - whole;
}

bool Utf8Check::Finish() {
  // The rest padded with code 0, which a sequence left open does not accept.
  std::memset(staged_ + stagedCount_, 0, kWindow - stagedCount_);
  (this->*windows_)(staged_, kWindow);
  stagedCount_ = 0;
  return sequences_ > strayBytes_;
}

// Between characters the reading jumps to the next byte from 0x80 on, so
// that only those and the continuations after them are read a byte at a
// time. A byte that does not go on the sequence in progress makes each of
// its bytes a stray one and is read afresh; one that begins none is a stray
// one itself.
template <class V>
[[gnu::always_inline]] inline void Utf8Check::ReadBytes(const unsigned char* p, size_t n) {
  uint64_t state = state_;
  uint64_t taken = taken_;
  uint64_t sequences = 0, stray = 0;
  for (size_t i = 0; i < n; i += kWindow) {
    if (state == kAccept && !AnyHigh<V>(p + i)) continue;
    uint64_t mask = HighBytes<V>(p + i);
    for (size_t k = 0; k < kWindow;) {
      if (state == kAccept) {
        mask &= ~uint64_t{0} << k;  // the bytes from k on
        if (mask == 0) break;
        k = size_t(__builtin_ctzll(mask));
      }
      const uint64_t next = Next(state, p[i + k]);
      if (next == kReject) [[unlikely]] {
        stray += state == kAccept ? 1 : taken;
        k += state == kAccept;
        state = kAccept;
        taken = 0;
        continue;
      }
      ++k;
      ++taken;
      if (next == kAccept) {
        ++sequences;
        taken = 0;
      }
      state = next;
    }
  }
  state_ = static_cast<uint8_t>(state);
  taken_ = static_cast<uint8_t>(taken);
  sequences_ += sequences;
  strayBytes_ += stray;
}

void Utf8Check::TakeUpOpenSequence(const unsigned char* lastThree) {
  state_ = kAccept;
  taken_ = 0;
  for (int k = 1; k <= 3; ++k) {
    const uint8_t b = lastThree[3 - k];
    if (b < 0x80) return;    // ASCII: no sequence goes on
    if (b < 0xC0) continue;  // a continuation: its lead is further back
    const int length = LeadOf(b).length;
    if (length == 0) {
      // Counted as a lead, yet it begins none (its error shows only with
      // the byte after it, in these bytes): a stray byte.
      --sequences_;
      ++strayBytes_;
      return;
    }
    if (length <= k) return;  // the sequence is whole
    uint64_t state = kAccept;
    for (int j = 3 - k; j < 3; ++j) state = Next(state, lastThree[j]);
    state_ = static_cast<uint8_t>(state);
    taken_ = static_cast<uint8_t>(k);
    --sequences_;  // counted by its lead; counted again, or not, where it ends
    return;
  }
}

template <class V, class Reading>
[[gnu::always_inline]] inline void Utf8Check::CheckVectors(const unsigned char* p, size_t n) {
  using Vector = typename V::Type;
  constexpr size_t kInGroup = kGroup / V::kBytes;
  const Tables<V> tables = TablesOf<V>();
  Checked<V> before{V::Load(previous_), V::Load(previousLeads_)};
  Vector errors = V::Zero();
  bool incomplete = incomplete_;
  uint64_t leads = 0;  // in valid text, the sequences begun
  size_t i = 0;
  for (; i + kGroup <= n; i += kGroup) {
    Vector x[kInGroup];
    Vector any = V::Zero();
    for (size_t k = 0; k < kInGroup; ++k) {
      x[k] = V::Load(p + i + V::kBytes * k);
      any = V::Or(any, x[k]);
    }
    if (incomplete || V::AnyTopBit(any)) {
      for (size_t k = 0; k < kInGroup; ++k) {
        before = CheckOne<V>(tables, x[k], before, errors);
        leads += uint64_t(V::CountTopTwo(x[k]));
      }
      incomplete = V::AnyBit(V::SubtractSaturated(x[kInGroup - 1], tables.endsWhole));
    } else {
      // ASCII: no lead in it, and none before it that reaches into the next.
      before = {x[kInGroup - 1], V::Zero()};
    }
  }
  for (; i < n; i += V::kBytes) {
    const Vector x = V::Load(p + i);
    before = CheckOne<V>(tables, x, before, errors);
    leads += uint64_t(V::CountTopTwo(x));
    incomplete = V::AnyBit(V::SubtractSaturated(x, tables.endsWhole));
  }
  if (V::AnyBit(errors)) [[unlikely]] {
    // From here on a byte at a time, these bytes first, from where the valid
    // ones before them left off.
    TakeUpOpenSequence(previous_ + V::kBytes - 3);
    reading_ = true;
    ReadBytes<Reading>(p, n);
    return;
  }
  // A sequence that the bytes end inside is counted by its lead already.
  sequences_ += leads;
  V::Store(previous_, before.bytes);
  V::Store(previousLeads_, before.leadsOn);
  incomplete_ = incomplete;
}

void Utf8Check::WindowsPortable(const unsigned char* p, size_t n) {
  ReadBytes<vectors::Word>(p, n);
}

#if defined(KV_X86_VECTORS)
void Utf8Check::WindowsSse2(const unsigned char* p, size_t n) {
  ReadBytes<vectors::Sse2>(p, n);
}

[[gnu::target("avx2")]] void Utf8Check::WindowsAvx2(const unsigned char* p, size_t n) {
  if (reading_) {
    ReadBytes<vectors::Avx2>(p, n);
  } else {
    CheckVectors<vectors::Avx2, vectors::Avx2>(p, n);
  }
}

// Once reading a byte at a time, the AVX2 masks find the bytes from 0x80 on.
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] void Utf8Check::WindowsAvx512(const unsigned char* p,
                                                                             size_t n) {
  if (reading_) {
    ReadBytes<vectors::Avx2>(p, n);
  } else {
    CheckVectors<vectors::Avx512, vectors::Avx2>(p, n);
  }
}
#endif

}  // namespace document
