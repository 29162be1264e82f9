/*
 * Builds the ramps that scripts create, in two ways. A constructor call runs the script's function
 * for every entry and attaches the finished block to the instance being constructed; the static
 * makers fill a block natively and return it for the binding to wrap. Both take the block from
 * new_ramp_block, which reports a failed allocation as a SquirrelError.
 */
#include "scriptRamps.h"

#include <new>

#include "misc/qy_log.h"

using sqbind::SqObject;
using sqbind::SquirrelError;

// An integer and a float differ: 1 is the packed 0x00000001, almost black with zero alpha, while
// 1.0 splats to 1 in all four lanes.
__m128 script_color_to_float4(SQVM* vm, int idx) {
  if (sq_gettype(vm, idx) == OT_INTEGER) {
    SQInteger packed = 0;
    sq_getinteger(vm, idx, &packed);
    return color_to_vec4(D3dColor(uint32_t(packed)));
  }
  return sqbind::vec4_from_value(vm, idx);
}

namespace {

// A new ramp block for a script instance, zero-filled.
template <class T>
T* new_ramp_block() {
  // dlmalloc pairs with the dlfree in construct_ramp and with the instances' release hook.
  void* block = dlmalloc(sizeof(T));
  if (!block) throw SquirrelError("ramp: out of memory");
  return new (block) T{};
}

// The constructor's function is called 257 times, with x = i / 256 and the
// root table as `this`; the block is attached only once every entry is filled.
template <class T, class R, class Fill>
void construct_ramp(SQVM* vm, const SqObject& f, Fill fill) {
  T* p = new_ramp_block<T>();
  try {
    sqbind::SqFunc<R> func(vm, f);
    // 0.00390625 is exactly 1 / 256, so entry 64 gets x = 0.25 and the last, entry 256, exactly 1.
    for (int i = 0; i < RAMP_ENTRIES; i++) fill(p, i, func(float(i) * 0.00390625f));
    sqbind::initInst(p, vm);
  } catch (const SquirrelError&) {
    dlfree(p);  // no instance owns it
    throw;
  }
}

// The float fades follow the colour rule lane for lane.
float fade_entry(const ColorRamp& splatted, int i) { return _mm_cvtss_f32(splatted.c[i]); }

}  // namespace

void SqColorRamp::construct(SQVM* vm, SqObject f) {
  construct_ramp<SqColorRamp, SqObject>(vm, f, [vm](SqColorRamp* p, int i, const SqObject& r) {
    // The converter reads from the stack, so the result is pushed for it and popped on both ways
    // out; otherwise a failed conversion would leave the stack one deeper.
    sq_pushobject(vm, r.obj);
    try {
      p->ramp.c[i] = script_color_to_float4(vm, -1);
    } catch (const SquirrelError&) {
      sq_poptop(vm);
      throw;
    }
    sq_poptop(vm);
  });
}

void SqFloatRamp::construct(SQVM* vm, SqObject f) {
  construct_ramp<SqFloatRamp, float>(vm, f, [](SqFloatRamp* p, int i, float r) { p->ramp.v[i] = r; });
}

SqColorRamp* SqColorRamp::fadeInOut(ScriptColor start, ScriptColor mid, ScriptColor end, float fadeIn, float fadeOut) {
  SqColorRamp* p = new_ramp_block<SqColorRamp>();
  p->ramp = make_fade_color_ramp(start.v, mid.v, end.v, fadeIn, fadeOut);
  return p;
}

SqFloatRamp* SqFloatRamp::fadeInOut(float start, float mid, float end, float fadeIn, float fadeOut) {
  // Splatted scalars make all four lanes equal, so lane 0, which fade_entry reads, is the float
  // fade.
  ColorRamp lanes = make_fade_color_ramp(_mm_set1_ps(start), _mm_set1_ps(mid), _mm_set1_ps(end), fadeIn, fadeOut);
  SqFloatRamp* p = new_ramp_block<SqFloatRamp>();
  for (int i = 0; i < RAMP_ENTRIES; i++) p->ramp.v[i] = fade_entry(lanes, i);
  return p;
}

SqColorRamp* SqColorRamp::constRamp(ScriptColor value) {
  SqColorRamp* p = new_ramp_block<SqColorRamp>();
  for (__m128& c : p->ramp.c) c = value.v;
  return p;
}

SqFloatRamp* SqFloatRamp::constRamp(float value) {
  SqFloatRamp* p = new_ramp_block<SqFloatRamp>();
  for (float& v : p->ramp.v) v = value;
  return p;
}

SqColorRamp* SqColorRamp::linear(ScriptColor from, ScriptColor to) {
  SqColorRamp* p = new_ramp_block<SqColorRamp>();
  // Entry 0 has weight 0 and entry 256 weight 1, so both ends are reached.
  for (int i = 0; i < RAMP_ENTRIES; i++) p->ramp.c[i] = from.v + (to.v - from.v) * (float(i) / 256.0f);
  return p;
}

SqFloatRamp* SqFloatRamp::linear(float from, float to) {
  SqFloatRamp* p = new_ramp_block<SqFloatRamp>();
  p->ramp = make_linear_float_ramp(from, to);
  return p;
}

// Printed as the source of a static definition, so a tuned ramp can be pasted
// into native code.
void SqColorRamp::dump(const char* name) {
  debug_("\nstatic ColorRamp %s=\n{\n ", name);
  // 257 entries make 64 rows of four and one left over. %g keeps six significant digits, so 1/3 is
  // pasted back as 0.333333.
  for (int i = 0; i < RAMP_ENTRIES; i++) {
    alignas(16) float c[4];
    _mm_store_ps(c, ramp.c[i]);
    debug_(" make4f(%g, %g, %g, %g),", double(c[0]), double(c[1]), double(c[2]), double(c[3]));
    if (i % 4 == 3) debug_("\n ");
  }
  debug("\n};\n");
}

void SqFloatRamp::dump(const char* name) {
  debug_("\nstatic FloatRamp %s=\n{\n ", name);
  for (int i = 0; i < RAMP_ENTRIES; i++) {
    debug_(" %g,", double(ramp.v[i]));
    if (i % 8 == 7) debug_("\n ");
  }
  debug("\n};\n");
}

// Both classes are bound through the same member names, so a method added here has to exist in
// each.
template <class T>
static void bind_ramp_class(SQVM* vm) {
  sqbind::ClassBinder<T>(vm, sqbind::ClassTraits<T>::name, nullptr)
      .method(&T::get, "get")
      .method(&T::dump, "dump")
      .ctor(&T::construct)
      .func(&T::fadeInOut, "fadeInOut")
      .func(&T::constRamp, "constRamp")
      .func(&T::linear, "linear");
}

void SqColorRamp::bind(SQVM* vm) { bind_ramp_class<SqColorRamp>(vm); }
void SqFloatRamp::bind(SQVM* vm) { bind_ramp_class<SqFloatRamp>(vm); }
