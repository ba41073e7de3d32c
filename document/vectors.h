// The vector types the document layer's scans are written over, for the .cpp
// files of those scans only. Each is a vector of kBytes bytes with the few
// operations the scans need: a comparison gives the top bit (or all bits) of
// each byte where it holds, and Mask gathers the top bits, byte 0 to bit 0.
// The functions of the AVX2 and AVX-512 types carry their target: a scan's
// template over them is always inlined, so that it is built as part of a
// function with that target, which only a processor that has the set calls.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KV_X86_VECTORS 1
#endif

namespace document::vectors {

// The bytes of a window, the unit the scans' masks cover.
inline constexpr size_t kWindow = 64;

// Eight bytes in a 64-bit word: the portable form. Its comparisons give the
// top bit alone; AtMost only compares with bytes below 0x80.
struct Word {
  using Type = uint64_t;
  static constexpr size_t kBytes = 8;
  static constexpr Type kTops = 0x8080808080808080;
  static constexpr Type kLows = ~kTops;

  static Type Load(const void* p) {
    Type word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
  }
  static Type Splat(uint8_t byte) { return Type{0x0101010101010101} * byte; }
  static Type Or(Type a, Type b) { return a | b; }
  static Type And(Type a, Type b) { return a & b; }
  static Type AndNot(Type a, Type b) { return ~a & b; }  // b without a
  static Type Xor(Type a, Type b) { return a ^ b; }
  static Type Zero() { return 0; }
  static bool AnyTopBit(Type a) { return (a & kTops) != 0; }
  // One more in each byte where a comparison held, and the sum of the bytes.
  static Type AddWhere(Type sums, Type held) { return sums + (held >> 7); }
  static size_t SumBytes(Type a) {
    const Type pairs = (a & 0x00FF00FF00FF00FF) + ((a >> 8) & 0x00FF00FF00FF00FF);
    return size_t((pairs * 0x0001000100010001) >> 48);
  }
  // A byte of x is 0 exactly when its top bit is clear and its low bits,
  // added to 0x7F, do not carry into it; so with the low bits of a added to
  // 0x7F - top, which carry exactly where they exceed top.
  static Type Equal(Type a, Type b) {
    const Type x = a ^ b;
    return ~(((x & kLows) + kLows) | x) & kTops;
  }
  static Type AtMost(Type a, Type top) { return ~(((a & kLows) + (kLows - top)) | a) & kTops; }
  // The top bits gathered into bits 56 to 63 by one multiplication, in which
  // no two of its products fall on the same bit.
  static uint32_t Mask(Type a) { return uint32_t(((a & kTops) * 0x0002040810204081) >> 56); }
};

#if defined(KV_X86_VECTORS)
struct Sse2 {
  using Type = __m128i;
  static constexpr size_t kBytes = 16;

  static Type Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
  static Type Splat(uint8_t byte) { return _mm_set1_epi8(static_cast<char>(byte)); }
  static Type Or(Type a, Type b) { return _mm_or_si128(a, b); }
  static Type And(Type a, Type b) { return _mm_and_si128(a, b); }
  static Type AndNot(Type a, Type b) { return _mm_andnot_si128(a, b); }
  static Type Xor(Type a, Type b) { return _mm_xor_si128(a, b); }
  static Type Zero() { return _mm_setzero_si128(); }
  static bool AnyTopBit(Type a) { return _mm_movemask_epi8(a) != 0; }
  static Type AddWhere(Type sums, Type held) { return _mm_sub_epi8(sums, held); }
  static size_t SumBytes(Type a) {
    const __m128i halves = _mm_sad_epu8(a, _mm_setzero_si128());
    return size_t(_mm_cvtsi128_si64(halves) + _mm_extract_epi16(halves, 4));
  }
  static Type Equal(Type a, Type b) { return _mm_cmpeq_epi8(a, b); }
  static Type AtMost(Type a, Type top) { return _mm_cmpeq_epi8(_mm_min_epu8(a, top), a); }
  static uint32_t Mask(Type a) { return uint32_t(_mm_movemask_epi8(a)); }
};

// The AVX2 and AVX-512 types also have what the UTF-8 check needs: the
// lookup of a 16-byte table (Table16) by each byte's high or low nibble,
// and Back<n>, each byte's n-th predecessor, reaching into the vector before.
// They hold their vector in a struct: the compilers refuse a bare vector of
// more than 16 bytes passed from a function without its target (a scan's
// template) to one with it, as its way of passing could differ between
// files built apart; here every such call is inlined into a function with
// the target.
#define KV_TARGET_AVX2 [[gnu::target("avx2")]]
struct Avx2 {
  struct Type {
    __m256i v;
  };
  static constexpr size_t kBytes = 32;

  KV_TARGET_AVX2 static Type Load(const void* p) {
    return {_mm256_loadu_si256(static_cast<const __m256i*>(p))};
  }
  KV_TARGET_AVX2 static void Store(void* p, Type a) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), a.v);
  }
  KV_TARGET_AVX2 static Type Splat(uint8_t byte) {
    return {_mm256_set1_epi8(static_cast<char>(byte))};
  }
  KV_TARGET_AVX2 static Type Zero() { return {_mm256_setzero_si256()}; }
  KV_TARGET_AVX2 static Type Or(Type a, Type b) { return {_mm256_or_si256(a.v, b.v)}; }
  KV_TARGET_AVX2 static Type And(Type a, Type b) { return {_mm256_and_si256(a.v, b.v)}; }
  KV_TARGET_AVX2 static Type AndNot(Type a, Type b) { return {_mm256_andnot_si256(a.v, b.v)}; }
  KV_TARGET_AVX2 static Type Xor(Type a, Type b) { return {_mm256_xor_si256(a.v, b.v)}; }
  KV_TARGET_AVX2 static Type AddWhere(Type sums, Type held) {
    return {_mm256_sub_epi8(sums.v, held.v)};
  }
  KV_TARGET_AVX2 static size_t SumBytes(Type a) {
    const __m256i quarters = _mm256_sad_epu8(a.v, _mm256_setzero_si256());
    const __m128i halves =
        _mm_add_epi64(_mm256_castsi256_si128(quarters), _mm256_extracti128_si256(quarters, 1));
    return size_t(_mm_cvtsi128_si64(halves) + _mm_extract_epi64(halves, 1));
  }
  // Three operands at once: a & b & c, (a | b) & c, a | (b ^ c).
  KV_TARGET_AVX2 static Type And3(Type a, Type b, Type c) { return And(And(a, b), c); }
  KV_TARGET_AVX2 static Type OrAnd(Type a, Type b, Type c) { return And(Or(a, b), c); }
  KV_TARGET_AVX2 static Type OrXor(Type a, Type b, Type c) {
    return {_mm256_or_si256(a.v, _mm256_xor_si256(b.v, c.v))};
  }
  KV_TARGET_AVX2 static Type SubtractSaturated(Type a, Type b) {
    return {_mm256_subs_epu8(a.v, b.v)};
  }
  KV_TARGET_AVX2 static Type Equal(Type a, Type b) { return {_mm256_cmpeq_epi8(a.v, b.v)}; }
  KV_TARGET_AVX2 static Type AtMost(Type a, Type top) {
    return {_mm256_cmpeq_epi8(_mm256_min_epu8(a.v, top.v), a.v)};
  }
  KV_TARGET_AVX2 static uint32_t Mask(Type a) { return uint32_t(_mm256_movemask_epi8(a.v)); }
  KV_TARGET_AVX2 static bool AnyTopBit(Type a) { return _mm256_movemask_epi8(a.v) != 0; }
  // How many of its bytes have their two top bits set (UTF-8's leads).
  KV_TARGET_AVX2 static int CountTopTwo(Type a) {
    return __builtin_popcount(
        uint32_t(_mm256_movemask_epi8(_mm256_and_si256(a.v, _mm256_add_epi8(a.v, a.v)))));
  }
  KV_TARGET_AVX2 static bool AnyBit(Type a) { return !_mm256_testz_si256(a.v, a.v); }

  KV_TARGET_AVX2 static Type Table16(const uint8_t (&table)[16]) {
    return {_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)))};
  }
  KV_TARGET_AVX2 static Type ByHighNibble(Type table, Type a) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    return {_mm256_shuffle_epi8(table.v, _mm256_and_si256(_mm256_srli_epi16(a.v, 4), nibble))};
  }
  KV_TARGET_AVX2 static Type ByLowNibble(Type table, Type a) {
    return {_mm256_shuffle_epi8(table.v, _mm256_and_si256(a.v, _mm256_set1_epi8(0x0F)))};
  }
  template <int n>
  KV_TARGET_AVX2 static Type Back(Type a, Type before) {
    return {_mm256_alignr_epi8(a.v, _mm256_permute2x128_si256(before.v, a.v, 0x21), 16 - n)};
  }
};
#undef KV_TARGET_AVX2

// (Its broadcast and lookup take the form with a mask of all ones: the plain
// ones draw a false warning of GCC 12.)
#define KV_TARGET_AVX512 [[gnu::target("avx512f,avx512bw,avx512vbmi")]]
struct Avx512 {
  struct Type {
    __m512i v;
  };
  static constexpr size_t kBytes = 64;

  KV_TARGET_AVX512 static Type Load(const void* p) { return {_mm512_loadu_si512(p)}; }
  KV_TARGET_AVX512 static void Store(void* p, Type a) { _mm512_storeu_si512(p, a.v); }
  KV_TARGET_AVX512 static Type Splat(uint8_t byte) {
    return {_mm512_set1_epi8(static_cast<char>(byte))};
  }
  KV_TARGET_AVX512 static Type Zero() { return {_mm512_setzero_si512()}; }
  KV_TARGET_AVX512 static Type Or(Type a, Type b) { return {_mm512_or_si512(a.v, b.v)}; }
  KV_TARGET_AVX512 static Type And3(Type a, Type b, Type c) {
    return {_mm512_ternarylogic_epi32(a.v, b.v, c.v, 0x80)};
  }
  KV_TARGET_AVX512 static Type OrAnd(Type a, Type b, Type c) {
    return {_mm512_ternarylogic_epi32(a.v, b.v, c.v, 0xA8)};
  }
  KV_TARGET_AVX512 static Type OrXor(Type a, Type b, Type c) {
    return {_mm512_ternarylogic_epi32(a.v, b.v, c.v, 0xF6)};
  }
  KV_TARGET_AVX512 static Type SubtractSaturated(Type a, Type b) {
    return {_mm512_subs_epu8(a.v, b.v)};
  }
  KV_TARGET_AVX512 static bool AnyTopBit(Type a) { return _mm512_movepi8_mask(a.v) != 0; }
  KV_TARGET_AVX512 static int CountTopTwo(Type a) {
    return __builtin_popcountll(
        _mm512_movepi8_mask(_mm512_and_si512(a.v, _mm512_add_epi8(a.v, a.v))));
  }
  KV_TARGET_AVX512 static bool AnyBit(Type a) { return _mm512_test_epi8_mask(a.v, a.v) != 0; }

  // The table in each 16 bytes, so that a lookup by six bits of an index
  // finds the entry of its low four.
  KV_TARGET_AVX512 static Type Table16(const uint8_t (&table)[16]) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table));
    return {_mm512_maskz_broadcast_i32x4(__mmask16(0xFFFF), bytes)};
  }
  // A 16-bit shift brings the next byte's low bits above the high nibble,
  // which the lookup passes over.
  KV_TARGET_AVX512 static Type ByHighNibble(Type table, Type a) {
    return Lookup(_mm512_srli_epi16(a.v, 4), table.v);
  }
  KV_TARGET_AVX512 static Type ByLowNibble(Type table, Type a) { return Lookup(a.v, table.v); }
  template <int n>
  KV_TARGET_AVX512 static Type Back(Type a, Type before) {
    return {_mm512_permutex2var_epi8(a.v, _mm512_loadu_si512(kBackIndex<n>.data()), before.v)};
  }

 private:
  KV_TARGET_AVX512 static Type Lookup(__m512i index, __m512i table) {
    return {_mm512_maskz_permutexvar_epi8(~__mmask64{0}, index, table)};
  }
  // Byte k of Back<n> is byte k - n of a, or for k < n byte 64 + k - n of
  // before (index 64 + i: before's byte i).
  template <int n>
  static constexpr std::array<uint8_t, 64> kBackIndex = [] {
    std::array<uint8_t, 64> index{};
    for (int k = 0; k < 64; ++k) index[size_t(k)] = static_cast<uint8_t>((k - n) & 127);
    return index;
  }();
};
#undef KV_TARGET_AVX512
#endif

// The mask of a window of 64 bytes from the masks of its vectors.
template <class V>
[[gnu::always_inline]] inline uint64_t Placed(uint32_t mask, size_t vector) {
  return uint64_t(mask) << (V::kBytes * vector);
}

}  // namespace document::vectors
