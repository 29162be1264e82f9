// The script class "vec4f": four floats (x, y, z, w) for positions, directions,
// colours and quaternions, with arithmetic operators, and the root functions of
// vector and quaternion math that scripts call on it.
//
// The native object is the vector itself in a 16-byte dlmalloc block owned by
// its script instance (released with dlfree). Every operation that yields a
// vector makes a new instance; only `_set` changes one.
#pragma once

#include <emmintrin.h>

#include "squirrel/sqbind.h"

struct SqVec4f {
  __m128 v;

  // The operand of the operators and of _cmp: a number splatted, an array's
  // elements 0..3, or a vec4f.
  __m128 add(sqbind::SqObject o, SQVM* vm);
  __m128 sub(sqbind::SqObject o, SQVM* vm);
  __m128 mul(sqbind::SqObject o, SQVM* vm);
  __m128 div(sqbind::SqObject o, SQVM* vm);
  __m128 unm();
  // 0 when all components are equal, 1 when every one is greater, else -1.
  int cmp(sqbind::SqObject o, SQVM* vm);
  // Components 0..3; any other index throws "vec4f index out of range".
  float get(int index);
  void set(int index, float value);
  const char* toString();
  // Scripts may call it; the script-data loader passes over native ones.
  void onLoaded() {}
};
static_assert(sizeof(SqVec4f) == 16 && alignof(SqVec4f) == 16, "the instance block is the bare vector");

// Binds the class and then the vector and quaternion root functions.
void bind_vec4f(SQVM* vm);
void bind_vector_functions(SQVM* vm);
// (x, y, z, w) when the running native call has exactly four arguments, else
// (x, x, x, x): the rule of the constructor and of make4f.
__m128 vec4_from_call_args(SQVM* vm, float x);
