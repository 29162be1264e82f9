// Truth tables of two masks, one shifted against the other, and the overlap count.
//
// flags is a 4-bit table indexed by (a, b): bit 0 = (0, 0), bit 1 = (1, 0),
// bit 2 = (0, 1), bit 3 = (1, 1); higher bits are ignored. 32 cells are decided
// by a word operation. A shifted operand is gathered one row at a time with a
// funnel shift along x.
#include <immintrin.h>

#include <cstring>
#include <utility>

#include "bitMap.h"
#include "misc/qy_profiler.h"

// The eight-word vectors stay inside these inline functions; no call passes one.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

// flags as a compile-time table: each of the 16 tables folds to a word operation
// or two, applied to four words at a time with SSE2.
template <int F, class V>
__attribute__((always_inline)) inline V truth(V a, V b) {
  V r = a ^ a;
  if constexpr (F & 1) r |= ~(a | b);
  if constexpr (F & 2) r |= a & ~b;
  if constexpr (F & 4) r |= ~a & b;
  if constexpr (F & 8) r |= a & b;
  return r;
}

inline __m128i load4(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Set bits of four words, as two 64-bit sums.
inline __m128i popcount4(__m128i v) {
  v = _mm_sub_epi32(v, _mm_and_si128(_mm_srli_epi32(v, 1), _mm_set1_epi8(0x55)));
  v = _mm_add_epi32(_mm_and_si128(v, _mm_set1_epi8(0x33)), _mm_and_si128(_mm_srli_epi32(v, 2), _mm_set1_epi8(0x33)));
  v = _mm_and_si128(_mm_add_epi32(v, _mm_srli_epi32(v, 4)), _mm_set1_epi8(0x0F));
  return _mm_sad_epu8(v, _mm_setzero_si128());
}

typedef uint32_t Words8 __attribute__((vector_size(32)));

// clang 14 cannot multiversion a template; its builds (the fuzz targets) take the default.
// Under ThreadSanitizer the clones' resolver, run while the loader relocates and
// so before the sanitizer's runtime starts, crashes in its instrumented entry.
#if defined(__clang__) || defined(__SANITIZE_THREAD__)
#define QY_AVX2_CLONES
#else
#define QY_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif

// n is a multiple of 8. Eight words a step; a processor with AVX2 takes them at once.
template <int F>
QY_AVX2_CLONES void apply_words(uint32_t* dst, const uint32_t* a, const uint32_t* b, int n) {
  for (int i = 0; i < n; i += 8) {
    Words8 va, vb;
    memcpy(&va, a + i, sizeof(va));
    memcpy(&vb, b + i, sizeof(vb));
    Words8 r = truth<F>(va, vb);
    memcpy(dst + i, &r, sizeof(r));
  }
}

// cols limits the count to some columns of each row; null counts every cell.
template <int F>
int count_words(const uint32_t* a, const uint32_t* b, const uint32_t* cols, int n) {
  __m128i sum = _mm_setzero_si128();
  for (int i = 0; i < n; i += 4) {
    __m128i v = truth<F>(load4(a + i), load4(b + i));
    sum = _mm_add_epi64(sum, popcount4(cols ? v & load4(cols + (i & 15)) : v));
  }
  return _mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sum, sum));
}

// The table of flags & 15, as function pointers indexed by it.
struct TruthTable {
  void (*apply)(uint32_t*, const uint32_t*, const uint32_t*, int);
  int (*count)(const uint32_t*, const uint32_t*, const uint32_t*, int);

  template <int... F>
  static TruthTable pick(int flags, std::integer_sequence<int, F...>) {
    static constexpr TruthTable tables[] = {{&apply_words<F>, &count_words<F>}...};
    return tables[flags & 15];
  }
  explicit TruthTable(int flags) : TruthTable(pick(flags, std::make_integer_sequence<int, 16>{})) {}
  constexpr TruthTable(void (*a)(uint32_t*, const uint32_t*, const uint32_t*, int),
                       int (*c)(const uint32_t*, const uint32_t*, const uint32_t*, int))
      : apply(a), count(c) {}
};

// Register j (words 4j..4j+3) of a row held in four registers, rotated up by
// 4 Q + R words; R = 4 is one register more.
template <int R>
__m128i rotated_register(const __m128i* v, int q, int j) {
  if constexpr (R == 4) return v[(j - q - 1) & 3];
  else if constexpr (R == 0) return v[(j - q) & 3];
  else return _mm_or_si128(_mm_slli_si128(v[(j - q) & 3], 4 * R), _mm_srli_si128(v[(j - q - 1) & 3], 16 - 4 * R));
}

// Every row rotated up by 4 q + R words and then t bits: each output word is a
// funnel shift of the rotated word and the word below it.
template <int R>
void shift_rows(const BitMap& m, int dz, int q, int t, uint32_t* out) {
  __m128i up = _mm_cvtsi32_si128(t), down = _mm_cvtsi32_si128(32 - t);  // a shift by 32 gives 0
  for (int z = 0; z < MASK_SIDE; z++) {
    __m128i v[4];
    for (int j = 0; j < 4; j++) v[j] = load4(m.row(z - dz) + 4 * j);
    for (int j = 0; j < 4; j++) {
      __m128i w = _mm_or_si128(_mm_sll_epi32(rotated_register<R>(v, q, j), up),
                               _mm_srl_epi32(rotated_register<R + 1>(v, q, j), down));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (z << 4) + 4 * j), w);
    }
  }
}

// The same with AVX2: a row is two registers, and each output register gathers
// its rotated words from both with a lane permutation and a blend.
__attribute__((target("avx2"))) void shift_rows_avx2(const BitMap& m, int dz, int s, uint32_t* out) {
  int q = s >> 5, t = s & 31;
  __m256i hiLanes[2], hiFromUpper[2], loLanes[2], loFromUpper[2];  // per output register
  for (int k = 0; k < 2; k++) {
    alignas(32) int hl[8], hu[8], ll[8], lu[8];
    for (int i = 0; i < 8; i++) {
      int hi = (8 * k + i - q) & 15, lo = (8 * k + i - q - 1) & 15;
      hl[i] = hi & 7, hu[i] = hi >= 8 ? -1 : 0, ll[i] = lo & 7, lu[i] = lo >= 8 ? -1 : 0;
    }
    hiLanes[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(hl));
    hiFromUpper[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(hu));
    loLanes[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(ll));
    loFromUpper[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(lu));
  }
  __m128i up = _mm_cvtsi32_si128(t), down = _mm_cvtsi32_si128(32 - t);  // a shift by 32 gives 0
  for (int z = 0; z < MASK_SIDE; z++) {
    const uint32_t* src = m.row(z - dz);
    __m256i r0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    __m256i r1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 8));
    for (int k = 0; k < 2; k++) {
      __m256i hi = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(r0, hiLanes[k]),
                                      _mm256_permutevar8x32_epi32(r1, hiLanes[k]), hiFromUpper[k]);
      __m256i lo = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(r0, loLanes[k]),
                                      _mm256_permutevar8x32_epi32(r1, loLanes[k]), loFromUpper[k]);
      __m256i w = _mm256_or_si256(_mm256_sll_epi32(hi, up), _mm256_srl_epi32(lo, down));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + (z << 4) + 8 * k), w);
    }
  }
}

bool unshifted(int dx, int dz) { return ((dx | dz) & 511) == 0; }

// dst = table(a, b moved by (dx, dz)); dst may be a or b.
void apply_table(uint32_t* dst, const BitMap& a, const BitMap& b, int flags, int dx, int dz) {
  TruthTable t(flags);
  if (unshifted(dx, dz)) {
    t.apply(dst, a.bits, b.bits, MASK_WORDS);
    return;
  }
  uint32_t moved[MASK_WORDS];
  b.movedBits(dx, dz, moved);
  t.apply(dst, a.bits, moved, MASK_WORDS);
}

// Cells of the rows [z, z + rows) where table(a, b moved) holds, limited to `cols`.
int count_rows(const BitMap& a, const BitMap& b, const TruthTable& t, int dx, int dz, MaskSpan zs,
               const uint32_t* cols) {
  uint32_t moved[MASK_ROW_WORDS];
  int n = 0;
  for (int k = 0; k < zs.len; k++) {
    int z = zs.start + k;
    shift_row(b.row(z - (dz & 511)), dx & 511, moved);
    n += t.count(a.row(z), moved, cols, MASK_ROW_WORDS);
  }
  return n;
}

}  // namespace

// The feature query is made ready first: this initialiser may run before the
// library's own constructor that prepares it.
bool mask_use_avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));

void BitMap::movedBits(int dx, int dz, uint32_t* out) const {
  int s = dx & 511, words = s >> 5;
  if (mask_use_avx2) return shift_rows_avx2(*this, dz & 511, s, out);
  switch (words & 3) {
    case 0: return shift_rows<0>(*this, dz & 511, words >> 2, s & 31, out);
    case 1: return shift_rows<1>(*this, dz & 511, words >> 2, s & 31, out);
    case 2: return shift_rows<2>(*this, dz & 511, words >> 2, s & 31, out);
    default: return shift_rows<3>(*this, dz & 511, words >> 2, s & 31, out);
  }
}

int BitMap::testMask(BitMap* other, int flags, int dx, int dz) {
  if (!other) return 0;
  ProfilerBlock block("BitMap::testMask", 0);
  TruthTable t(flags);
  if (unshifted(dx, dz)) return t.count(bits, other->bits, nullptr, MASK_WORDS);
  uint32_t moved[MASK_WORDS];
  other->movedBits(dx, dz, moved);
  return t.count(bits, moved, nullptr, MASK_WORDS);
}

void BitMap::bitwiseInplace(BitMap* other, int flags, int dx, int dz) {
  if (!other) return;
  ProfilerBlock block("BitMap::bitwiseInplace", 0);
  // A shifted operand is gathered whole first, so a mask shifted against itself
  // reads no row this pass has written.
  apply_table(bits, *this, *other, flags, dx, dz);
  boundsValid = false;
}

BitMap* BitMap::bitwise(BitMap* other, int flags, int dx, int dz) {
  if (!other) return nullptr;
  BitMap* out = new BitMap(BitMap::UNFILLED);
  apply_table(out->bits, *this, *other, flags, dx, dz);
  return out;
}

int BitMap::testOverlap(BitMap* other, int dx, int dz) {
  if (!other) return 0;
  updateBounds();
  other->updateBounds();
  MaskSpan xs[2], zs[2];
  int nx = intersect_spans({x0, w}, {other->x0 + (dx & 511), other->w}, xs);
  int nz = intersect_spans({z0, h}, {other->z0 + (dz & 511), other->h}, zs);
  if (!nx || !nz) return 0;
  uint32_t cols[MASK_ROW_WORDS], part[MASK_ROW_WORDS];
  span_row_mask(xs[0], cols);
  if (nx == 2) {
    span_row_mask(xs[1], part);
    for (int i = 0; i < MASK_ROW_WORDS; i++) cols[i] |= part[i];
  }
  TruthTable both(8);
  int n = 0;
  for (int k = 0; k < nz; k++) n += count_rows(*this, *other, both, dx, dz, zs[k], cols);
  return n;
}
