// The SIMD vector vocabulary: 4-float `__m128` values (x, y, z, w).
//
// GCC already gives `__m128` its component-wise + - * / and their assignment
// forms, also with a float operand broadcast to all lanes. C++ allows no user
// operators on a non-class type, so the bitwise operations and the comparisons
// that return lane masks are named functions here (vand, vxor, vcmp_lt, ...).
// Everything is inline, allocation-free and a pure function of its arguments.
#pragma once

#include <emmintrin.h>

// Storage form where vector data is passed by pointer (clip planes, script boxes).
struct alignas(16) vec4float {
  float x, y, z, w;

  vec4float() = default;
  vec4float(__m128 v) { _mm_store_ps(&x, v); }
  operator __m128() const { return _mm_load_ps(&x); }
};

// Unaligned storage form inside records.
struct vec4f32 {
  float x, y, z, w;

  vec4f32() = default;
  vec4f32(__m128 v) { _mm_storeu_ps(&x, v); }
  operator __m128() const { return _mm_loadu_ps(&x); }
};

// 2D point of the noise and terrain-generation functions.
struct Point2 {
  float x, y;
};

inline __m128 vzero() { return _mm_setzero_ps(); }
inline __m128 make_vec4(float x, float y, float z, float w) { return _mm_setr_ps(x, y, z, w); }

inline float getx(__m128 v) { return _mm_cvtss_f32(v); }
inline float gety(__m128 v) { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1))); }
inline float getz(__m128 v) { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2))); }
inline float getw(__m128 v) { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3))); }

// Raw-bit operations.
inline __m128 vand(__m128 a, __m128 b) { return _mm_and_ps(a, b); }
inline __m128 vor(__m128 a, __m128 b) { return _mm_or_ps(a, b); }
inline __m128 vxor(__m128 a, __m128 b) { return _mm_xor_ps(a, b); }

// Comparisons: all-ones lanes where true, zero lanes where false.
inline __m128 vcmp_eq(__m128 a, __m128 b) { return _mm_cmpeq_ps(a, b); }
inline __m128 vcmp_lt(__m128 a, __m128 b) { return _mm_cmplt_ps(a, b); }
inline __m128 vcmp_le(__m128 a, __m128 b) { return _mm_cmple_ps(a, b); }
inline __m128 vcmp_gt(__m128 a, __m128 b) { return _mm_cmpgt_ps(a, b); }
inline __m128 vcmp_ge(__m128 a, __m128 b) { return _mm_cmpge_ps(a, b); }

// Lane splats and fixed permutations, named by the source lane of each result lane.
#define QY_SHUF(v, a, b, c, d) _mm_shuffle_ps((v), (v), _MM_SHUFFLE(d, c, b, a))
inline __m128 splat_x(__m128 v) { return QY_SHUF(v, 0, 0, 0, 0); }
inline __m128 splat_y(__m128 v) { return QY_SHUF(v, 1, 1, 1, 1); }
inline __m128 splat_z(__m128 v) { return QY_SHUF(v, 2, 2, 2, 2); }
inline __m128 splat_w(__m128 v) { return QY_SHUF(v, 3, 3, 3, 3); }
inline __m128 shuf_yxwz(__m128 v) { return QY_SHUF(v, 1, 0, 3, 2); }
inline __m128 shuf_zwxy(__m128 v) { return QY_SHUF(v, 2, 3, 0, 1); }
inline __m128 shuf_wzyx(__m128 v) { return QY_SHUF(v, 3, 2, 1, 0); }
inline __m128 shuf_xxzz(__m128 v) { return QY_SHUF(v, 0, 0, 2, 2); }
inline __m128 shuf_yyww(__m128 v) { return QY_SHUF(v, 1, 1, 3, 3); }
inline __m128 shuf_xzxz(__m128 v) { return QY_SHUF(v, 0, 2, 0, 2); }
inline __m128 shuf_xyxy(__m128 v) { return QY_SHUF(v, 0, 1, 0, 1); }
inline __m128 shuf_yzxw(__m128 v) { return QY_SHUF(v, 1, 2, 0, 3); }
inline __m128 shuf_zxyw(__m128 v) { return QY_SHUF(v, 2, 0, 1, 3); }
// Exchanges of two of x, y, z; w stays.
inline __m128 swap_xy(__m128 v) { return QY_SHUF(v, 1, 0, 2, 3); }
inline __m128 swap_yz(__m128 v) { return QY_SHUF(v, 0, 2, 1, 3); }
inline __m128 swap_xz(__m128 v) { return QY_SHUF(v, 2, 1, 0, 3); }
#undef QY_SHUF

// Sums in lane order, so every caller rounds the same way: ((x + y) + z) + w.
inline __m128 hsum3(__m128 v) { return splat_x(_mm_add_ss(_mm_add_ss(v, splat_y(v)), splat_z(v))); }
inline __m128 hsum(__m128 v) { return splat_x(_mm_add_ss(_mm_add_ss(_mm_add_ss(v, splat_y(v)), splat_z(v)), splat_w(v))); }

inline __m128 dot3(__m128 a, __m128 b) { return hsum3(a * b); }
inline __m128 dot4(__m128 a, __m128 b) { return hsum(a * b); }
inline __m128 vsqrt(__m128 v) { return _mm_sqrt_ps(v); }
inline __m128 vmin(__m128 a, __m128 b) { return _mm_min_ps(a, b); }
inline __m128 vmax(__m128 a, __m128 b) { return _mm_max_ps(a, b); }
inline __m128 length3(__m128 v) { return vsqrt(dot3(v, v)); }
inline __m128 length4(__m128 v) { return vsqrt(dot4(v, v)); }
// Processor approximation, relative error below 1.5 * 2^-12.
inline __m128 rsqrt_approx(__m128 v) { return _mm_rsqrt_ps(v); }

// x*x + z*z in lane x (the ground plane).
inline __m128 length_xz_sq(__m128 v) {
  __m128 s = v * v;
  return _mm_add_ss(s, splat_z(s));
}

// (mask & a) | (~mask & b)
inline __m128 select_lanes(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// All four lanes divided by the length of (x, y, z); a zero length gives zero.
inline __m128 normalize3(__m128 v) {
  __m128 len = length3(v);
  return _mm_and_ps(v / len, _mm_cmpneq_ps(len, vzero()));
}
inline __m128 fast_normalize3(__m128 v) { return v * rsqrt_approx(dot3(v, v)); }
inline __m128 normalize4(__m128 v) {
  __m128 len = length4(v);
  return _mm_and_ps(v / len, _mm_cmpneq_ps(len, vzero()));
}

// (a.y*b.z - a.z*b.y, a.z*b.x - a.x*b.z, a.x*b.y - a.y*b.x, 0)
inline __m128 cross(__m128 a, __m128 b) {
  __m128 c = shuf_yzxw(a) * shuf_zxyw(b) - shuf_zxyw(a) * shuf_yzxw(b);
  return _mm_and_ps(c, _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)));
}

inline __m128 lerp(__m128 a, __m128 b, float t) { return a + (b - a) * t; }
inline float lerp(float a, float b, float t) { return a + (b - a) * t; }
inline float smooth_step_factor(float t) { return (3.0f - 2.0f * t) * (t * t); }
inline __m128 smooth_lerp(__m128 a, __m128 b, float t) { return lerp(a, b, smooth_step_factor(t)); }
inline float smooth_lerp(float a, float b, float t) { return lerp(a, b, smooth_step_factor(t)); }

// The four sign bits, bit i from lane i.
inline int sign_mask(__m128 v) { return _mm_movemask_ps(v); }
inline __m128 int_lanes_to_float(__m128i v) { return _mm_cvtepi32_ps(v); }
