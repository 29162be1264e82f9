// The root functions that recolour the surface layer of the newest terrain:
// through a script function, by a ramp over a mask, or by remixing four colours.
#include "hmData.h"
#include "hmapMask.h"
#include "misc/qy_profiler.h"

using HeightmapData::Surface;
using sqbind::SqObject;

void repaint_land(const SqObject& fn, SQVM* vm) {
  if (fn.isNull()) throw sqbind::SquirrelError("null function in repaint_land()");
  sqbind::SqFunc<SqObject> call(vm, fn);
  for (int z = 0; z < MASK_SIDE; z++)
    for (int x = 0; x < MASK_SIDE; x++) {
      Surface& s = HeightmapData::surface[(z << 9) | x];
      SqObject colors = call(x, z, color_to_vec4(s.color), color_to_vec4(s.topColor));
      int n = colors.size();
      s.color = colors.getSlot<D3dColor>(0);
      s.topColor = n >= 2 ? uint32_t(colors.getSlot<D3dColor>(1)) : 0u;
    }
}

void recolor_by_height(SqColorRamp* ramp, HmapMask* source) {
  if (!ramp) sqbind::throw_type_error();
  ProfilerBlock block("recolor_by_height", 0);
  const float* v = source ? source->values : HeightmapData::hmap;
  float lo, hi;
  field_min_max(v, lo, hi);
  for (int i = 0; i < MASK_CELLS; i++) {
    // A flat source would index the ramp with 0 / 0: every cell takes entry 0.
    float t = hi > lo ? (v[i] - lo) / (hi - lo) * 256.0f : 0.0f;
    Surface& s = HeightmapData::surface[i];
    s.color = vec4_to_color(sample_ramp_entries(ramp->ramp.c, t * (1.0f / 256.0f)));
    s.topColor = 0;
  }
}

void recolor_land4(ScriptColor c0, ScriptColor c1, ScriptColor c2, ScriptColor c3) {
  for (int i = 0; i < MASK_CELLS; i++) {
    Surface& s = HeightmapData::surface[i];
    alignas(16) float w[4];
    _mm_store_ps(w, color_to_vec4(s.color));
    float sum = w[0] + w[1] + w[2] + w[3];
    if (sum == 0.0f) {
      s.color = 0xFFFFFFFFu;
    } else {
      __m128 mix = c0.v * w[0] + c1.v * w[1] + c2.v * w[2] + c3.v * w[3];
      s.color = vec4_to_color(mix / sum);
    }
    s.topColor = 0;
  }
}
