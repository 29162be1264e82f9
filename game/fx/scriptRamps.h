// The script classes "ColorRamp" and "FloatRamp": 257-entry lookup tables that
// scripts build from a function, fades, constants or linear blends, sample and
// print as source text. Natives of the world and effects VMs take the instances
// as arguments and use the block directly as the foundation's ramp.
//
// Each instance owns one dlmalloc block holding nothing but the ramp, freed by
// the release hook; a native must not keep the pointer past the call unless the
// script keeps the instance.
#pragma once

#include "misc/qy_ramp.h"
#include "squirrel/sqbind.h"

// A colour argument: an integer is a packed 0xAARRGGBB colour scaled to [0, 1];
// anything else converts as a vector (a number splatted, an array, a vec4f).
// Not clamped.
__m128 script_color_to_float4(SQVM* vm, int idx);

struct ScriptColor {
  __m128 v;
};

template <>
struct sqbind::Conv<ScriptColor> {
  static ScriptColor get(SQVM* vm, int idx) { return {script_color_to_float4(vm, idx)}; }
};

struct SqColorRamp {
  ColorRamp ramp;

  __m128 get(float x) { return sample_ramp(ramp, x); }
  void dump(const char* name);

  static void construct(SQVM* vm, sqbind::SqObject f);
  static SqColorRamp* fadeInOut(ScriptColor start, ScriptColor mid, ScriptColor end, float fadeIn, float fadeOut);
  static SqColorRamp* constRamp(ScriptColor value);
  static SqColorRamp* linear(ScriptColor from, ScriptColor to);
  static void bind(SQVM* vm);
};
static_assert(sizeof(SqColorRamp) == 4112, "the instance block is the bare ramp");

struct SqFloatRamp {
  FloatRamp ramp;

  float get(float x) { return sample_ramp(ramp, x); }
  void dump(const char* name);

  static void construct(SQVM* vm, sqbind::SqObject f);
  static SqFloatRamp* fadeInOut(float start, float mid, float end, float fadeIn, float fadeOut);
  static SqFloatRamp* constRamp(float value);
  static SqFloatRamp* linear(float from, float to);
  static void bind(SQVM* vm);
};
static_assert(sizeof(SqFloatRamp) == 1028, "the instance block is the bare ramp");

SQBIND_CLASS(SqColorRamp, "ColorRamp", HeapBlock);
SQBIND_CLASS(SqFloatRamp, "FloatRamp", HeapBlock);
