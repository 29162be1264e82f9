// Directions from turns, rounding, and wrapping positions on the 512-cell world
// torus for scripts.
#include <cmath>

#include "misc/qy_rounding.h"
#include "misc/qy_worldWrap.h"
#include "sceneView.h"
#include "scriptApiParts.h"
#include "squirrel/sqbind.h"

using sqbind::bindFunction;

namespace {

// 2 pi t taken in double precision, rounded to float.
float turns_to_radians(float t) { return float(2.0 * M_PI * double(t)); }

__m128 make_dir_2d(__m128 d1, __m128 d2, float t) {
  float phi = turns_to_radians(t);
  return d1 * cosf(phi) + d2 * sinf(phi);
}

__m128 make_dir_xz(float t) {
  float phi = turns_to_radians(t);
  return make_vec4(cosf(phi), 0, sinf(phi), 0);
}

__m128 make_dir_xy(float t) {
  float phi = turns_to_radians(t);
  return make_vec4(cosf(phi), sinf(phi), 0, 0);
}

float wrap(float x) { return getx(wrap_world_delta(_mm_set_ss(x))); }
__m128 wrap4f(__m128 p) { return wrap_world_delta(p); }

// The copy of p nearest to the camera in x and z.
__m128 wrap_camera_point(__m128 p) {
  __m128 c = cur_view_itm.r[3];
  return wrap_world_delta(p - c) + c;
}

}  // namespace

void bind_script_directions(SQVM* vm) {
  bindFunction(vm, &make_dir_2d, "make_dir_2d");
  bindFunction(vm, &make_dir_xz, "make_dir_xz");
  bindFunction(vm, &make_dir_xy, "make_dir_xy");
  bindFunction(vm, &int_round, "round");
  bindFunction(vm, &wrap, "wrap");
  bindFunction(vm, &wrap4f, "wrap4f");
  bindFunction(vm, &wrap_camera_point, "wrap_camera_point");
}
