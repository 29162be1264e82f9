// Signed-distance fields: solids that report, for a point, the signed distance
// to their surface (negative inside) and a vector pointing away from it.
//
// Objects are reference counted by hand and live on the engine heap, whose
// addresses the script binding packs into 32 bits. Temporaries built on the
// stack for one call are destroyed without being freed.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "misc/qy_heap.h"

struct GenericSDF {
  int32_t refCount = 1;

  GenericSDF() = default;
  GenericSDF(const GenericSDF&) = delete;
  GenericSDF& operator=(const GenericSDF&) = delete;
  virtual ~GenericSDF() = default;
  // A box holding every point whose distance is at most 0.
  virtual void getBounds(__m128& min, __m128& max) const = 0;
  // grad: unnormalised, pointing away from the surface.
  virtual float distance(__m128 p, __m128& grad) const = 0;

  void addRef() { refCount++; }
  void delRef() {
    if (--refCount == 0) delete this;
  }

  static void* operator new(size_t bytes) { return dlmalloc(bytes); }
  static void operator delete(void* p) { dlfree(p); }
};

// Sums x, y and z only.
inline float dot3f(__m128 a, __m128 b) {
  __m128 m = _mm_mul_ps(a, b);
  return _mm_cvtss_f32(m) + _mm_cvtss_f32(_mm_shuffle_ps(m, m, 0x55)) + _mm_cvtss_f32(_mm_shuffle_ps(m, m, 0xAA));
}
inline float length3f(__m128 v) { return __builtin_sqrtf(dot3f(v, v)); }

// Bounds asked of an unbounded field: a failed assertion in the voxel shape's name.
[[noreturn]] void sdf_unbounded(const char* what, int line);
