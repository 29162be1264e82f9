// Vector helpers of the generator tests.
#pragma once

#include <emmintrin.h>

#include <array>

inline __m128 v4(float x, float y, float z, float w) { return _mm_setr_ps(x, y, z, w); }
inline std::array<float, 4> lanes(__m128 v) {
  std::array<float, 4> a;
  _mm_storeu_ps(a.data(), v);
  return a;
}
