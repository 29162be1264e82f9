// The skeleton and lake operations: both blend masks toward a profile with the
// smoothstep weight (3 - 2t) t^2 of a ramp t, over all 262,144 cells.
#include <algorithm>

#include "misc/qy_profiler.h"
#include "scriptErrors.h"
#include "terrainNatives.h"

namespace {

// 0 for t <= 0, 1 for t >= 1, smoothstep between.
float blend_weight(float t) {
  if (t <= 0.0f) return 0.0f;
  if (t >= 1.0f) return 1.0f;
  return (3.0f - 2.0f * t) * t * t;
}

struct SkeletonProfile {
  float blendMin, blendMax, minF, minC, minM, maxF, maxC, maxM;
};

SkeletonProfile read_skeleton_profile(SQVM* vm, const sqbind::SqObject& params) {
  auto num = [&](const char* key) { return sqbind::getSlot<float>(vm, params, key); };
  return {num("blendMin"), num("blendMax"), num("minF"), num("minC"),
          num("minM"),     num("maxF"),     num("maxC"), num("maxM")};
}

}  // namespace

void apply_geo_skeleton(HmapMask* low, HmapMask* high, HmapMask* skeleton, const sqbind::SqObject& params,
                        SQVM* vm) {
  ProfilerBlock block("apply_geo_skeleton", 0);
  if (!low || !high || !skeleton || !params.isTable())
    throw_script_error("invalid params to apply_geo_skeleton()");
  SkeletonProfile p = read_skeleton_profile(vm, params);
  // An empty blend range would divide by zero and write NaN heights.
  if (!(p.blendMax > p.blendMin)) throw_script_error("invalid params to apply_geo_skeleton()");
  float top = skeleton->values[0];
  for (float v : skeleton->values) top = std::max(top, v);
  // Without a positive maximum there is no skeleton to follow.
  if (!(top > 0.0f)) return;
  const float invTop = 1.0f / top, invRange = 1.0f / (p.blendMax - p.blendMin);
  for (int c = 0; c < MASK_CELLS; c++) {
    float s = skeleton->values[c];
    float w = blend_weight((s * invTop - p.blendMin) * invRange);
    if (w <= 0.0f) continue;
    low->values[c] += (std::max(s * p.minF + p.minC, p.minM) - low->values[c]) * w;
    high->values[c] += (std::max(s * p.maxF + p.maxC, p.maxM) - high->values[c]) * w;
  }
}

namespace {

// The mean of a + 0.4 (b - a) over the lake's cells; 0 for an empty lake.
float lake_level(HmapMask* a, HmapMask* b, BitMap* lake) {
  lake->updateBounds();
  double sum = 0.0;
  int n = 0;
  for (int z = lake->z0; z < lake->z0 + lake->h; z++)
    for (int x = lake->x0; x < lake->x0 + lake->w; x++) {
      if (!lake->cell(x, z)) continue;
      int c = pack_cell(x, z);
      sum += a->values[c] + (b->values[c] - a->values[c]) * 0.4f;
      n++;
    }
  return float(sum / std::max(n, 1));
}

}  // namespace

float carve_lake(HmapMask* a, HmapMask* b, BitMap* lake, HmapMask* dist, float depthScale) {
  ProfilerBlock block("carve_lake", 0);
  if (!a || !b || !lake || !dist) throw_script_error("invalid params to carve_lake()");
  const float level = lake_level(a, b, lake);
  for (int c = 0; c < MASK_CELLS; c++) {
    float d = dist->values[c];
    float w = blend_weight((d + 3.0f) * 0.33333334f);
    if (w <= 0.0f) continue;
    float h = d > 0.0f ? level - d * depthScale : level;
    a->values[c] += (h - a->values[c]) * w;
    b->values[c] += (h - b->values[c]) * w;
  }
  return level;
}
