// The "vec4f" class: constructor, clone hook, component access and operators.
#include "squirrel/sqbind_vec4f.h"

#include <cstdio>
#include <new>

#include "misc/qy_vec4.h"

using sqbind::SqObject;
using sqbind::SquirrelError;

namespace {

// A new native object; the caller attaches it to an instance, which owns it then.
SqVec4f* new_vec4f(__m128 v) {
  void* block = dlmalloc(sizeof(SqVec4f));
  if (!block) throw SquirrelError("vec4f: out of memory");
  return new (block) SqVec4f{v};
}

void attach(SQVM* vm, __m128 v) {
  SqVec4f* p = new_vec4f(v);
  try {
    sqbind::initInst(p, vm);
  } catch (const SquirrelError&) {
    dlfree(p);  // no instance owns it
    throw;
  }
}

void vec4f_ctor(SQVM* vm, float x) { attach(vm, vec4_from_call_args(vm, x)); }

// _cloned runs on the new copy (slot 1), which has no native object yet, with the
// source in slot 2; a method thunk would refuse such a `this`.
SQInteger vec4f_cloned(SQVM* vm) {
  attach(vm, sqbind::fromObject<__m128>(vm, SqObject(vm, 2)));
  return 0;
}

void check_index(int index) {
  if (index < 0 || index > 3) throw SquirrelError("vec4f index out of range");
}

}  // namespace

__m128 vec4_from_call_args(SQVM* vm, float x) {
  if (sq_gettop(vm) != 5) return _mm_set1_ps(x);
  return make_vec4(x, sqbind::get<float>(vm, 3), sqbind::get<float>(vm, 4), sqbind::get<float>(vm, 5));
}

__m128 SqVec4f::add(SqObject o, SQVM* vm) { return v + sqbind::fromObject<__m128>(vm, o); }
__m128 SqVec4f::sub(SqObject o, SQVM* vm) { return v - sqbind::fromObject<__m128>(vm, o); }
__m128 SqVec4f::mul(SqObject o, SQVM* vm) { return v * sqbind::fromObject<__m128>(vm, o); }
__m128 SqVec4f::div(SqObject o, SQVM* vm) { return v / sqbind::fromObject<__m128>(vm, o); }
__m128 SqVec4f::unm() { return vzero() - v; }

int SqVec4f::cmp(SqObject o, SQVM* vm) {
  __m128 other = sqbind::fromObject<__m128>(vm, o);
  if (sign_mask(vcmp_eq(v, other)) == 15) return 0;
  return sign_mask(vcmp_gt(v, other)) == 15 ? 1 : -1;
}

float SqVec4f::get(int index) {
  check_index(index);
  alignas(16) float c[4];
  _mm_store_ps(c, v);
  return c[index];
}

void SqVec4f::set(int index, float value) {
  check_index(index);
  alignas(16) float c[4];
  _mm_store_ps(c, v);
  c[index] = value;
  v = _mm_load_ps(c);
}

const char* SqVec4f::toString() {
  // The pusher copies the text at once; one buffer per thread suffices.
  static thread_local char buf[96];
  snprintf(buf, sizeof(buf), "vec4f(%g, %g, %g, %g)", getx(v), gety(v), getz(v), getw(v));
  return buf;
}

void bind_vec4f(SQVM* vm) {
  sqbind::ClassBinder<SqVec4f>(vm, "vec4f", nullptr)
      .ctor(&vec4f_ctor)
      .sqfunc(&vec4f_cloned, "_cloned")
      .method(&SqVec4f::get, "_get")
      .method(&SqVec4f::set, "_set")
      .method(&SqVec4f::add, "_add")
      .method(&SqVec4f::sub, "_sub")
      .method(&SqVec4f::mul, "_mul")
      .method(&SqVec4f::div, "_div")
      .method(&SqVec4f::unm, "_unm")
      .method(&SqVec4f::cmp, "_cmp")
      .method(&SqVec4f::toString, "_tostring")
      .method(&SqVec4f::onLoaded, "onLoaded");
  bind_vector_functions(vm);
}
