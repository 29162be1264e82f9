// The root functions of vector and quaternion math for scripts. Most bind the
// foundation's functions directly; the rest adapt a result to what scripts
// receive (a float, or the value splatted into a vector).
#include <cmath>

#include "misc/qy_geometry.h"
#include "misc/qy_quat.h"
#include "squirrel/sqbind_vec4f.h"

using sqbind::bindFunction;

namespace {

// Four script arguments set the components; with another count the first fills all four, so
// make4f(2) gives (2, 2, 2, 2). The count is read from the VM stack, hence the vm parameter.
__m128 make4f(SQVM* vm, float x) { return vec4_from_call_args(vm, x); }
// Stays a vector, while len2xz_sq hands scripts a float.
__m128 len3_sq(__m128 v) { return dot3(v, v); }
float len2xz_sq(__m128 v) { return getx(length_xz_sq(v)); }
float len2xz(__m128 v) { return sqrtf(len2xz_sq(v)); }
// Unlike make4f, the other components are zero: x4f(2) gives (2, 0, 0, 0).
__m128 x4f(float f) { return make_vec4(f, 0, 0, 0); }
__m128 y4f(float f) { return make_vec4(0, f, 0, 0); }
__m128 z4f(float f) { return make_vec4(0, 0, f, 0); }
__m128 w4f(float f) { return make_vec4(0, 0, 0, f); }

// Scripts see just the names given here, so changing one breaks the scripts that call it, whatever
// the C++ function behind it is called.
void bind_vector_ops(SQVM* vm) {
  bindFunction(vm, &make4f, "make4f");
  bindFunction(vm, &cross, "cross");
  bindFunction(vm, &normalize3, "norm3");
  bindFunction(vm, &fast_normalize3, "norm3a");
  bindFunction(vm, &dot3, "dot3");
  bindFunction(vm, &dot4, "dot4");
  bindFunction(vm, &length3, "len3");
  bindFunction(vm, &len3_sq, "len3Sq");
  bindFunction(vm, &len2xz, "len2xz");
  bindFunction(vm, &len2xz_sq, "len2xzSq");
  bindFunction(vm, &getx, "getx");
  bindFunction(vm, &gety, "gety");
  bindFunction(vm, &getz, "getz");
  bindFunction(vm, &x4f, "x4f");
  bindFunction(vm, &y4f, "y4f");
  bindFunction(vm, &z4f, "z4f");
  bindFunction(vm, &w4f, "w4f");
}

void bind_quat_ops(SQVM* vm) {
  bindFunction(vm, &quat_from_axis_angle, "make_quat");
  bindFunction(vm, &quat_rot_x, "quat_x");
  bindFunction(vm, &quat_rot_y, "quat_y");
  bindFunction(vm, &quat_rot_z, "quat_z");
  bindFunction(vm, &normalize4, "quat_norm");
  // The conjugate equals the inverse for unit quaternions only, so others need quat_norm first.
  bindFunction(vm, &quat_conj, "quat_inv");
  bindFunction(vm, &quat_mul, "quat_mul");
  bindFunction(vm, &quat_rotate, "quat_rotate");
  bindFunction(vm, &quat_from_to, "quat_arc");
  bindFunction(vm, &quat_nlerp, "quat_interp");
  bindFunction(vm, &quat_axis_x, "quat_x_axis");
  bindFunction(vm, &quat_axis_y, "quat_y_axis");
  bindFunction(vm, &quat_axis_z, "quat_z_axis");
}

}  // namespace

// bind_vec4f calls this last. A vector result needs the vec4f class in the registry by the time a
// script calls one of these.
void bind_vector_functions(SQVM* vm) {
  bind_vector_ops(vm);
  bind_quat_ops(vm);
  bindFunction(vm, &vector_on_sphere, "vector_on_sphere");
  bindFunction(vm, &vector_in_sphere, "vector_in_sphere");
}
