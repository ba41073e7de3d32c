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

#include "base/files.h"
#include "console/glyphs.h"
#include "document/simd.h"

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

// A window's last bytes end inside a sequence when the last is a lead, the
// one before a lead of three or four bytes, or the third last one of four:
// subtracting these (with saturation) leaves something there.
constexpr uint8_t kEndsWhole[3] = {0xF0 - 1, 0xE0 - 1, 0xC0 - 1};  // third last, second last, last

// Groups of four windows of ASCII pass with one test; the others are checked
// without a branch a window, which the mix of windows in ordinary text would
// mispredict.
constexpr size_t kGroup = 256;

#if defined(KV_HAVE_AVX2)
[[gnu::target("avx2")]] inline __m256i Table32(const uint8_t (&table)[16]) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
}

struct Avx2Check {
  __m256i beforeHigh, beforeLow, byteHigh, nibble, thirdLead, fourthLead, continuation, endsWhole;

  [[gnu::target("avx2")]] Avx2Check()
      : beforeHigh(Table32(kBeforeHigh)),
        beforeLow(Table32(kBeforeLow)),
        byteHigh(Table32(kByteHigh)),
        nibble(_mm256_set1_epi8(0x0F)),
        thirdLead(_mm256_set1_epi8(static_cast<char>(0xE0 - 0x80))),
        fourthLead(_mm256_set1_epi8(static_cast<char>(0xF0 - 0x80))),
        continuation(_mm256_set1_epi8(static_cast<char>(0x80))) {
    alignas(32) uint8_t ends[32];
    std::memset(ends, 0xFF, sizeof ends);
    std::memcpy(ends + 29, kEndsWhole, 3);
    endsWhole = _mm256_load_si256(reinterpret_cast<const __m256i*>(ends));
  }

  // The errors of 32 bytes, given the 32 before them.
  [[gnu::target("avx2")]] __m256i Errors(__m256i input, __m256i before) const {
    const __m256i shifted = _mm256_permute2x128_si256(before, input, 0x21);
    const __m256i prev1 = _mm256_alignr_epi8(input, shifted, 15);
    const __m256i prev2 = _mm256_alignr_epi8(input, shifted, 14);
    const __m256i prev3 = _mm256_alignr_epi8(input, shifted, 13);
    const __m256i pair = _mm256_and_si256(
        _mm256_and_si256(
            _mm256_shuffle_epi8(beforeHigh, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble)),
            _mm256_shuffle_epi8(beforeLow, _mm256_and_si256(prev1, nibble))),
        _mm256_shuffle_epi8(byteHigh, _mm256_and_si256(_mm256_srli_epi16(input, 4), nibble)));
    const __m256i needed = _mm256_and_si256(
        _mm256_or_si256(_mm256_subs_epu8(prev2, thirdLead), _mm256_subs_epu8(prev3, fourthLead)),
        continuation);
    return _mm256_xor_si256(needed, pair);
  }
  // All ones in the bytes where the 32 bytes end inside a sequence.
  [[gnu::target("avx2")]] __m256i Incomplete(__m256i input) const {
    return _mm256_cmpgt_epi8(_mm256_subs_epu8(input, endsWhole), _mm256_setzero_si256());
  }
};

// A table of 16 for a lookup by 6 bits: repeated four times, so that the
// two bits above a nibble, whatever they are, do not matter.
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] inline __m512i Table64(const uint8_t (&table)[16]) {
  alignas(64) uint8_t repeated[64];
  for (size_t k = 0; k < 4; ++k) std::memcpy(repeated + 16 * k, table, 16);
  return _mm512_load_si512(repeated);
}

// Byte k of the result is byte k - back of the window, reaching into the one
// before (index 64 + i: its byte i).
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] inline __m512i Back(int back) {
  alignas(64) uint8_t index[64];
  for (int k = 0; k < 64; ++k)
    index[k] = static_cast<uint8_t>(k >= back ? k - back : 128 + k - back);
  return _mm512_load_si512(index);
}

struct Avx512Check {
  __m512i beforeHigh, beforeLow, byteHigh, back1, back2, thirdLead, fourthLead, continuation,
      endsWhole;

  [[gnu::target("avx512f,avx512bw,avx512vbmi")]] Avx512Check()
      : beforeHigh(Table64(kBeforeHigh)),
        beforeLow(Table64(kBeforeLow)),
        byteHigh(Table64(kByteHigh)),
        back1(Back(1)),
        back2(Back(2)),
        thirdLead(_mm512_set1_epi8(static_cast<char>(0xE0 - 0x80))),
        fourthLead(_mm512_set1_epi8(static_cast<char>(0xF0 - 0x80))),
        continuation(_mm512_set1_epi8(static_cast<char>(0x80))) {
    alignas(64) uint8_t ends[64];
    std::memset(ends, 0xFF, sizeof ends);
    std::memcpy(ends + 61, kEndsWhole, 3);
    endsWhole = _mm512_load_si512(ends);
  }

  // A window and what the check of the next one needs of it.
  struct Window {
    __m512i bytes;
    __m512i prev1;  // the byte before each
    // Bit 7 set where the byte begins a sequence of three or four bytes, or
    // the byte before begins one of four: two places on, a continuation is
    // needed. So one shift of two finds what the table's pair cannot see.
    __m512i leadsOn;
  };

  [[gnu::target("avx512f,avx512bw,avx512vbmi")]] Window Take(__m512i bytes, __m512i before) const {
    const __m512i prev1 = _mm512_permutex2var_epi8(bytes, back1, before);
    return {bytes, prev1,
            _mm512_ternarylogic_epi32(_mm512_subs_epu8(bytes, thirdLead),
                                      _mm512_subs_epu8(prev1, fourthLead), continuation,
                                      0xA8)};  // (a | b) & c
  }

  // The window's errors ORed into `errors`. The lookups take six bits of the
  // index; a 16-bit shift brings the next byte's low bits above a high
  // nibble, which the repeated tables pass over.
  [[gnu::target("avx512f,avx512bw,avx512vbmi")]] __m512i Errors(__m512i errors, const Window& w,
                                                                const Window& before) const {
    const __m512i pair = _mm512_ternarylogic_epi32(
        Lookup(_mm512_srli_epi16(w.prev1, 4), beforeHigh), Lookup(w.prev1, beforeLow),
        Lookup(_mm512_srli_epi16(w.bytes, 4), byteHigh), 0x80);  // a & b & c
    const __m512i needed = _mm512_permutex2var_epi8(w.leadsOn, back2, before.leadsOn);
    return _mm512_ternarylogic_epi32(errors, needed, pair, 0xF6);  // a | (b ^ c)
  }
  // (The form with a mask of all ones: the plain one draws a false warning of GCC 12.)
  [[gnu::target("avx512f,avx512bw,avx512vbmi")]] static __m512i Lookup(__m512i index,
                                                                       __m512i table) {
    return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, index, table);
  }
  [[gnu::target("avx512f,avx512bw,avx512vbmi")]] __m512i Incomplete(__m512i input) const {
    return _mm512_movm_epi8(
        _mm512_cmpgt_epu8_mask(_mm512_subs_epu8(input, endsWhole), _mm512_setzero_si512()));
  }
};
#endif

}  // namespace

Utf8Character DecodeUtf8(const char* p, size_t n) {
  const uint8_t b0 = static_cast<uint8_t>(p[0]);
  if (b0 < 0x80) return {b0, 1};
  const Lead lead = LeadOf(b0);
  if (lead.length == 0 || n < lead.length) return {b0, 1};
  char32_t c = b0 & (0x7F >> lead.length);
  uint8_t low = lead.low, high = lead.high;
  for (uint32_t k = 1; k < lead.length; ++k) {
    const uint8_t b = static_cast<uint8_t>(p[k]);
    if (b < low || b > high) return {b0, 1};
    c = (c << 6) | (b & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {console::CellCharacterOf(c), lead.length};
}

namespace {

// The length of the ASCII run at the start of p[0, n), eight bytes at a time.
size_t AsciiRun(const char* p, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, sizeof word);
    if ((word & 0x8080808080808080u) != 0) break;
  }
  while (i < n && static_cast<uint8_t>(p[i]) < 0x80) ++i;
  return i;
}

}  // namespace

size_t CharacterCount(std::string_view text, Encoding encoding) {
  if (encoding == Encoding::kCodePage437) return text.size();
  size_t count = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t ascii = AsciiRun(text.data() + i, text.size() - i);
    count += ascii;
    i += ascii;
    if (i == text.size()) break;
    i += DecodeUtf8(text.data() + i, text.size() - i).length;
    ++count;
  }
  return count;
}

std::string_view FirstCharacters(std::string_view text, size_t count, Encoding encoding) {
  if (encoding == Encoding::kCodePage437) return text.substr(0, std::min(count, text.size()));
  size_t i = 0;
  for (size_t taken = 0; taken < count && i < text.size(); ++taken)
    i += DecodeUtf8(text.data() + i, text.size() - i).length;
  return text.substr(0, i);
}

void CellsOf(std::string_view text, Encoding encoding, std::vector<console::CellCharacter>& cells) {
  cells.clear();
  if (encoding == Encoding::kCodePage437) {
    cells.assign(text.begin(), text.end());
    for (console::CellCharacter& c : cells) c &= 0xFF;  // the bytes as codes, not as signed chars
    return;
  }
  for (size_t i = 0; i < text.size();) {
    const Utf8Character c = DecodeUtf8(text.data() + i, text.size() - i);
    cells.push_back(c.cell);
    i += c.length;
  }
}

base::Text EncodeTyped(std::string_view codes, Encoding encoding) {
  if (encoding == Encoding::kCodePage437) return base::Text(codes);
  base::Text bytes;
  for (char code : codes) {
    const uint8_t c = static_cast<uint8_t>(code);
    if (c < 0x80) {
      bytes += code;
    } else {
      console::AppendUtf8(console::kGlyphs[c], bytes);
    }
  }
  return bytes;
}

// --- The check.

void WatchForUtf8(base::File& file, Utf8Check& check) {
  file.Watch({.take = [](void* context,
                         std::string_view bytes) { static_cast<Utf8Check*>(context)->Feed(bytes); },
              .context = &check});
}

bool Utf8Check::Supported(Way way) {
  switch (way) {
    case Way::kPortable:
      return true;
    case Way::kSse2:
#if defined(__SSE2__)
      return true;
#else
      return false;
#endif
    case Way::kAvx2:
#if defined(KV_HAVE_AVX2)
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
    case Way::kAvx512:
#if defined(KV_HAVE_AVX2)
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vbmi");
#else
      return false;
#endif
  }
  return false;
}

Utf8Check::Way Utf8Check::BestWay() {
  static const Way best = [] {
    for (Way way : {Way::kAvx512, Way::kAvx2, Way::kSse2})
      if (Supported(way)) return way;
    return Way::kPortable;
  }();
  return best;
}

void Utf8Check::Feed(std::string_view bytes) {
  if (failed_ || bytes.empty()) return;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  if (stagedCount_ > 0) {
    const size_t take = std::min(kWindow - stagedCount_, n);
    std::memcpy(staged_ + stagedCount_, p, take);
    stagedCount_ += take;
    p += take;
    n -= take;
    if (stagedCount_ < kWindow) return;
    Windows(staged_, kWindow);
    stagedCount_ = 0;
  }
  const size_t whole = n - n % kWindow;
  if (whole > 0) Windows(p, whole);
  std::memcpy(staged_, p + whole, n - whole);
  stagedCount_ = n - whole;
}

bool Utf8Check::Finish() {
  if (!failed_) {
    // The rest padded with code 0, which a sequence left open does not accept.
    std::memset(staged_ + stagedCount_, 0, kWindow - stagedCount_);
    Windows(staged_, kWindow);
    stagedCount_ = 0;
  }
  return !failed_ && multiByte_;
}

void Utf8Check::Windows(const unsigned char* p, size_t n) {
  switch (way_) {
    case Way::kPortable:
      WindowsPortable(p, n);
      break;
    case Way::kSse2:
      WindowsSse2(p, n);
      break;
    case Way::kAvx2:
      WindowsAvx2(p, n);
      break;
    case Way::kAvx512:
      WindowsAvx512(p, n);
      break;
  }
}

void Utf8Check::WindowsPortable(const unsigned char* p, size_t n) {
  uint64_t state = state_;
  bool high = false;
  for (size_t i = 0; i < n;) {
    if (state == kAccept) {
      const size_t ascii = AsciiRun(reinterpret_cast<const char*>(p) + i, n - i);
      i += ascii;
      if (i == n) break;
      high = true;
    }
    state = Next(state, p[i++]);
  }
  Settle(state, high);
}

void Utf8Check::WindowsSse2(const unsigned char* p, size_t n) {
#if defined(__SSE2__)
  // Each window's bytes from 0x80 on as a mask: between characters the
  // reading jumps to the next of them, so that only they and the
  // continuations after them are read a byte at a time.
  uint64_t state = state_;
  bool high = false;
  for (size_t i = 0; i < n; i += kWindow) {
    __m128i v[4];
    for (int part = 0; part < 4; ++part)
      v[part] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * part));
    const __m128i any = _mm_or_si128(_mm_or_si128(v[0], v[1]), _mm_or_si128(v[2], v[3]));
    if (state == kAccept && _mm_movemask_epi8(any) == 0) continue;  // ASCII
    uint64_t mask = 0;
    for (int part = 0; part < 4; ++part)
      mask |= uint64_t(uint32_t(_mm_movemask_epi8(v[part]))) << (16 * part);
    high = high || mask != 0;
    for (size_t k = 0; k < kWindow;) {
      if (state == kAccept) {
        mask &= ~uint64_t{0} << k;  // the bytes from k on
        if (mask == 0) break;
        k = size_t(__builtin_ctzll(mask));
      }
      state = Next(state, p[i + k++]);
    }
  }
  Settle(state, high);
#else
  WindowsPortable(p, n);
#endif
}

void Utf8Check::Settle(uint64_t state, bool high) {
  state_ = static_cast<uint8_t>(state);
  multiByte_ = multiByte_ || high;
  failed_ = failed_ || state == kReject;
}

#if defined(KV_HAVE_AVX2)
[[gnu::target("avx2")]] void Utf8Check::WindowsAvx2(const unsigned char* p, size_t n) {
  static const Avx2Check check;
  const __m256i zero = _mm256_setzero_si256();
  __m256i before = _mm256_load_si256(reinterpret_cast<const __m256i*>(previous_ + 32));
  __m256i errors = zero;
  __m256i incomplete = incomplete_ ? _mm256_set1_epi8(-1) : zero;
  __m256i seen = zero;
  size_t i = 0;
  for (; i + kGroup <= n; i += kGroup) {
    __m256i x[kGroup / 32];
    __m256i any = incomplete;
    for (size_t k = 0; k < kGroup / 32; ++k) {
      x[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32 * k));
      any = _mm256_or_si256(any, x[k]);
    }
    if (_mm256_movemask_epi8(any) != 0) {
      __m256i e = check.Errors(x[0], before);
      for (size_t k = 1; k < kGroup / 32; ++k) e = _mm256_or_si256(e, check.Errors(x[k], x[k - 1]));
      errors = _mm256_or_si256(errors, e);
      seen = _mm256_or_si256(seen, any);
      incomplete = check.Incomplete(x[kGroup / 32 - 1]);
    }
    before = x[kGroup / 32 - 1];
  }
  for (; i < n; i += kWindow) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
    errors = _mm256_or_si256(errors, _mm256_or_si256(check.Errors(a, before), check.Errors(b, a)));
    seen = _mm256_or_si256(seen, _mm256_or_si256(a, b));
    incomplete = check.Incomplete(b);
    before = b;
  }
  _mm256_store_si256(reinterpret_cast<__m256i*>(previous_ + 32), before);
  incomplete_ = !_mm256_testz_si256(incomplete, incomplete);
  multiByte_ = multiByte_ || _mm256_movemask_epi8(seen) != 0;
  failed_ = failed_ || !_mm256_testz_si256(errors, errors);
}

[[gnu::target("avx512f,avx512bw,avx512vbmi")]] void Utf8Check::WindowsAvx512(const unsigned char* p,
                                                                             size_t n) {
  using Window = Avx512Check::Window;
  static const Avx512Check check;
  const __m512i zero = _mm512_setzero_si512();
  // The window before: its bytes, and its leads as the byte before its first saw them.
  const __m512i previous = _mm512_load_si512(previous_);
  Window before = check.Take(previous, _mm512_load_si512(previousBefore_));
  __m512i errors = zero;
  __m512i incomplete = incomplete_ ? _mm512_set1_epi8(-1) : zero;
  __m512i seen = zero;
  __m512i beforeBefore = _mm512_load_si512(previousBefore_);
  size_t i = 0;
  for (; i + kGroup <= n; i += kGroup) {
    __m512i x[kGroup / 64];
    __m512i any = incomplete;
    for (size_t k = 0; k < kGroup / 64; ++k) {
      x[k] = _mm512_loadu_si512(p + i + 64 * k);
      any = _mm512_or_si512(any, x[k]);
    }
    if (_mm512_movepi8_mask(any) != 0) {
      for (size_t k = 0; k < kGroup / 64; ++k) {
        const Window w = check.Take(x[k], before.bytes);
        errors = check.Errors(errors, w, before);
        before = w;
      }
      seen = _mm512_or_si512(seen, any);
      incomplete = check.Incomplete(x[kGroup / 64 - 1]);
      beforeBefore = x[kGroup / 64 - 2];
    } else {
      // ASCII: no lead in it, and none before it that reaches into the next.
      before = {x[kGroup / 64 - 1], zero, zero};
      beforeBefore = x[kGroup / 64 - 2];
    }
  }
  for (; i < n; i += kWindow) {
    const Window w = check.Take(_mm512_loadu_si512(p + i), before.bytes);
    errors = check.Errors(errors, w, before);
    seen = _mm512_or_si512(seen, w.bytes);
    incomplete = check.Incomplete(w.bytes);
    beforeBefore = before.bytes;
    before = w;
  }
  _mm512_store_si512(previous_, before.bytes);
  _mm512_store_si512(previousBefore_, beforeBefore);
  incomplete_ = _mm512_test_epi8_mask(incomplete, incomplete) != 0;
  multiByte_ = multiByte_ || _mm512_movepi8_mask(seen) != 0;
  failed_ = failed_ || _mm512_test_epi8_mask(errors, errors) != 0;
}
#else
void Utf8Check::WindowsAvx2(const unsigned char* p, size_t n) {
  WindowsSse2(p, n);
}
void Utf8Check::WindowsAvx512(const unsigned char* p, size_t n) {
  WindowsSse2(p, n);
}
#endif

}  // namespace document
