// The math and utility library of Zell programs: constants, single-precision
// math, vec4f and quaternion helpers, the debug line, a table lookup with a
// default and a reference count probe. Natives own the counted and dynamic
// arguments they receive and release them before returning.
#include <xmmintrin.h>

#include <cmath>
#include <mutex>

#include "misc/qy_log.h"
#include "misc/qy_time.h"
#include "zell/nativeSignature.h"
#include "zell/runtime/zellString.h"
#include "zell/runtime/zellTable.h"

namespace {

constexpr double TWO_PI = 6.283185307179586;

// The library's own functions: glibc's live in a shared object above the
// 32-bit entry words natives need.
float zell_sqrt(float x) { return sqrtf(x); }
// In quat_x, quat_y and quat_z the angle is in radians and the quaternion is laid out x, y, z, w.
// A half turn about x, a = PI, gives about (1, 0, 0, 0).
float zell_pow(float x, float y) { return powf(x, y); }
float zell_sin(float x) { return sinf(x); }
float zell_cos(float x) { return cosf(x); }
// A comparison with NaN is false, so b comes back whenever either argument is NaN: (NaN, 1) gives
// 1, (1, NaN) gives NaN.
float max_f(float a, float b) { return a > b ? a : b; }

// i must be 0 to 3, as nothing checks it. The array needs its 16-byte alignment because
// _mm_store_ps faults on an unaligned address.
float lane(__m128 v, int i) {
  alignas(16) float f[4];
  _mm_store_ps(f, v);
  return f[i];
}
float get_x(__m128 v) { return lane(v, 0); }
float get_y(__m128 v) { return lane(v, 1); }
float get_z(__m128 v) { return lane(v, 2); }
float get_w(__m128 v) { return lane(v, 3); }

__m128 quat_x(float a) {
  const float h = a * 0.5f;
  return _mm_setr_ps(sinf(h), 0, 0, cosf(h));
}
__m128 quat_y(float a) {
  const float h = a * 0.5f;
  return _mm_setr_ps(0, sinf(h), 0, cosf(h));
}
__m128 quat_z(float a) {
  const float h = a * 0.5f;
  return _mm_setr_ps(0, 0, sinf(h), cosf(h));
}
// The order of operands matters. The cross terms carry the signs of the Hamilton product q * p, so
// the unit x quaternion times the unit y quaternion gives z = ay * bx - ax * by = -1.
__m128 quat_mul(__m128 p, __m128 q) {
  const float ax = lane(p, 0), ay = lane(p, 1), az = lane(p, 2), aw = lane(p, 3);
  const float bx = lane(q, 0), by = lane(q, 1), bz = lane(q, 2), bw = lane(q, 3);
  return _mm_setr_ps(aw * bx + ax * bw - ay * bz + az * by, aw * by + ay * bw + ax * bz - az * bx,
                     aw * bz + az * bw + ay * bx - ax * by, aw * bw - ax * bx - ay * by - az * bz);
}

__m128 x4f(float s) { return _mm_setr_ps(s, 0, 0, 0); }
__m128 y4f(float s) { return _mm_setr_ps(0, s, 0, 0); }
__m128 z4f(float s) { return _mm_setr_ps(0, 0, s, 0); }
__m128 w4f(float s) { return _mm_setr_ps(0, 0, 0, s); }

float dot3_of(__m128 a, __m128 b) { return lane(a, 0) * lane(b, 0) + lane(a, 1) * lane(b, 1) + lane(a, 2) * lane(b, 2); }
// The scalar is repeated in all four lanes and w of the input is ignored: (1, 2, 2, 9) gives 9 in
// each lane.
__m128 len3_sq(__m128 v) { return _mm_set1_ps(dot3_of(v, v)); }
__m128 dot3_all(__m128 a, __m128 b) { return _mm_set1_ps(dot3_of(a, b)); }
// The length comes from x, y and z, but w is divided by it too: (3, 0, 4, 10) has length 5 and
// becomes (0.6, 0, 0.8, 2). The zero test keeps a zero vector from turning into NaN.
__m128 norm3_or_zero(__m128 v) {
  const float len = sqrtf(dot3_of(v, v));
  return len == 0 ? _mm_setzero_ps() : _mm_div_ps(v, _mm_set1_ps(len));
}

// An angle of turns: computed in double, rounded to float.
float turn(float p) { return float(double(p) * TWO_PI); }
// p counts turns, not radians: 0.25 is a quarter turn and gives about (0, 1, 0, 0).
__m128 make_dir_xy(float p) {
  const float a = turn(p);
  return _mm_setr_ps(cosf(a), sinf(a), 0, 0);
}
__m128 make_dir_xz(float p) {
  const float a = turn(p);
  return _mm_setr_ps(cosf(a), 0, sinf(a), 0);
}
// p2 from 0 to 1 becomes a height z from -1 to 1, and r is the radius of the sphere's circle at
// that height; p2 = 0.5 gives z = 0 and r = 1. Equal steps of height cover equal areas, so uniform
// inputs give uniform points. Outside 0 to 1 the root's argument is negative and x and y become
// NaN.
__m128 vector_on_sphere(float p1, float p2) {
  const float a = turn(p1), z = 2 * p2 - 1, r = sqrtf(1 - z * z);
  return _mm_setr_ps(r * cosf(a), r * sinf(a), z, 0);
}
// Volume grows with the cube of the radius, so the cube root of p3 spreads points evenly through
// the ball: p3 = 0.125 gives radius 0.5.
__m128 vector_in_sphere(float p1, float p2, float p3) {
  return _mm_mul_ps(vector_on_sphere(p1, p2), _mm_set1_ps(powf(p3, 0.33333334f)));
}

// t is not clamped, here or in lerp_4f: a = 1, b = 3, t = 2 gives 5.
float lerp_f(float a, float b, float t) { return a + (b - a) * t; }
__m128 lerp_4f(__m128 a, __m128 b, float t) { return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), _mm_set1_ps(t))); }

// One log line: the time, then each argument's text.
void debug_values(ZellVM* vm, ZellRawValue* args, int32_t count) {
  // Held until the function returns, so callers that take this mutex cannot mix their text into
  // the line.
  std::lock_guard lock(debug_log_mutex);
  debug_start_line();
  debug_("%7.2f|", double(get_time_sec(get_time_since_start())));
  for (int32_t i = 0; i < count; i++) {
    ZellDynamic view = ZellDynamic::adopt(args[i]);
    ZellString* s = view.toString(vm);
    view.detach();  // the caller keeps and releases the arguments
    // An argument without text is left out, and the rest of the line still prints.
    if (!s) continue;
    debug_(" %s", zell_chars(s));
    s->delRef();
  }
  debug_("\n");
  debug_flush();
}

// The stored value (null included) when the table holds the key, else the default.
void get_or_default(ZellRawValue* result, ZellTable* table, ZellRawValue key, ZellRawValue fallback) {
  // The two locals now own the key and the default, so whatever is not handed to the result is
  // released on return.
  ZellDynamic k = ZellDynamic::adopt(key), def = ZellDynamic::adopt(fallback);
  ZellDynamic found;
  if (table && table->get(k, &found)) *result = found.detach();
  else *result = def.detach();
  // Released only after the lookup, because this may drop the last reference to the table. A null
  // table yields the default.
  if (table) table->delRef();
}

// The count is read while held still owns the argument, so the argument's own reference is
// included. Uncounted values and null payloads give 0.
int32_t get_ref_count(ZellRawValue o) {
  ZellDynamic held = ZellDynamic::adopt(o);
  const bool counted = (o.tag & ZT_COUNTED) && o.payload;
  return counted ? held.ptr<ZellRefCounted>()->refCount : 0;
}

}  // namespace

// Call it once per context: addToExtern does not look for duplicates, so a second call would
// append the constants again.
void ZellSymbols::addStdLib() {
  addFloatConst("PI", float(M_PI));
  addFloatConst("TWOPI", float(TWO_PI));
  addFloatConst("HALFPI", float(M_PI / 2));
  zell_add_native(*this, "sqrt", zell_sqrt, {"x"});
  zell_add_native(*this, "pow", zell_pow, {"x", "y"});
  zell_add_native(*this, "sin", zell_sin, {"x"});
  zell_add_native(*this, "cos", zell_cos, {"x"});
  zell_add_native(*this, "maxf", max_f);
  zell_add_native(*this, "getx", get_x);
  zell_add_native(*this, "gety", get_y);
  zell_add_native(*this, "getz", get_z);
  zell_add_native(*this, "getw", get_w);
  zell_add_native(*this, "quat_x", quat_x);
  zell_add_native(*this, "quat_y", quat_y);
  zell_add_native(*this, "quat_z", quat_z);
  zell_add_native(*this, "quat_mul", quat_mul);
  zell_add_native(*this, "x4f", x4f, {"s"});
  zell_add_native(*this, "y4f", y4f, {"s"});
  zell_add_native(*this, "z4f", z4f, {"s"});
  zell_add_native(*this, "w4f", w4f, {"s"});
  zell_add_native(*this, "len3Sq", len3_sq, {"v"});
  zell_add_native(*this, "dot3", dot3_all, {"a", "b"});
  zell_add_native(*this, "norm3", norm3_or_zero, {"v"});
  zell_add_native(*this, "make_dir_xy", make_dir_xy);
  zell_add_native(*this, "make_dir_xz", make_dir_xz);
  zell_add_native(*this, "vector_on_sphere", vector_on_sphere);
  zell_add_native(*this, "vector_in_sphere", vector_in_sphere);
  zell_add_native(*this, "lerpf", lerp_f);
  zell_add_native(*this, "lerp4f", lerp_4f);
  zell_add_native(*this, "debug", debug_values);
  zell_add_native(*this, "GET", get_or_default);
  zell_add_native(*this, "get_ref_count", get_ref_count, {"o"});
}
