// Stages 2 and 3 of the terrain's texture pipeline: the maps derived from the
// heights on the GPU after an upload (normals, aperture, sun shadow, foam),
// and the per-frame blend of each ping-pong pair. Every pass is one
// full-target quad without a depth surface. The normal maps are 2048 x 2048,
// sixteen times the others: only the cells whose land changed in the last two
// uploads are redrawn and blended again.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "appSettings.h"
#include "d3d_render.h"
#include "hmRenderState.h"
#include "misc/qy_profiler.h"
#include "misc/qy_random.h"
#include "sky.h"

using namespace HeightmapRenderer;

namespace {

constexpr float TEXEL = 1.0f / float(HMR_TEX_SIZE);
constexpr float ZENITH_TAN = 1e6f;  // the upper edge of a disc reaching past the zenith

// The scissor a set target starts with is the whole target.
void draw_over(const CellBox* region, int size) {
  if (!region) return draw_postfx();
  int k = size / HMAP_SIZE;
  set_scissor(region->x0 * k, region->z0 * k, (region->x1 + 1) * k, (region->z1 + 1) * k);
  draw_postfx();
  disable_scissor();
}

void draw_into(Texture* target, Shader* s, const CellBox* region = nullptr, int size = HMR_TEX_SIZE) {
  set_render_target(target, 0, false);
  set_shader(s);
  draw_over(region, size);
}

// Clip space to the 512-texel maps, with their half-texel offset.
void set_clip_to_map() { hmr_vs_vec(17, 0.5f, -0.5f, 0.5f + 0.5f * TEXEL, 0.5f + 0.5f * TEXEL); }

// The heights read by the passes drawn at the maps' own size or larger: their
// top level alone, as the rasterizer would otherwise weigh up the smaller
// levels at every read. `restore_filter` gives the stage its usual filter back.
void bind_top_level(int stage, Texture* t) {
  hmr_bind_wrapped(stage, t);
  set_texture_filter_top_level(stage);
}

void restore_filter(int stage) { set_texture_filter(stage, true); }

// Normals or aperture from the newest heights into the newer map of a pair;
// over `region` only, which must cover every cell where the map's older content
// differs from the newest.
void height_pass(Texture*& prev, Texture*& cur, Shader* s, const CellBox* region = nullptr, int size = HMR_TEX_SIZE) {
  std::swap(prev, cur);
  bind_top_level(0, hmapTex);
  set_clip_to_map();
  hmr_ps_vec(0, TEXEL, TEXEL, 0, 0);
  hmr_vs_vec(16, 1, 1, 0, 0);
  draw_into(cur, s, region, size);
  restore_filter(0);
}

void fill_sun_map(const float* pair) {
  hmr_ps_vec(16, pair[0], pair[1], 0, 0);
  draw_into(curSunMap, hmr.shaders.clearShadow);
}

// A normal reads the heights a cell either side through a bilinear sampler.
constexpr int NORMAL_REACH = 2;

// The range [lo, hi] grown by the reach, or the whole axis where it would
// cross the wrapped edge.
void grow_axis(int& lo, int& hi) {
  lo -= NORMAL_REACH, hi += NORMAL_REACH;
  if (lo < 0 || hi >= HMAP_SIZE) lo = 0, hi = HMAP_SIZE - 1;
}

CellBox merged(const CellBox& a, const CellBox& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.x0, b.x0), std::min(a.z0, b.z0), std::max(a.x1, b.x1), std::max(a.z1, b.z1)};
}

void note_land(const float* land) {
  CellBox change = changed_normal_cells(hmr.lastLand, land);
  hmr.normRegion = merged(change, hmr.lastLandChange);
  hmr.lastLandChange = change;
  if (!change.empty()) hmr.lastLand.setFrom(land, HMAP_CELLS);
}

}  // namespace

void hmr_vs_vec(int reg, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  set_vs_consts(reg, v, 1);
}

void hmr_ps_vec(int reg, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  set_ps_consts(reg, v, 1);
}

void hmr_bind_wrapped(int stage, Texture* t) {
  set_texture(stage, t);
  set_texture_address(stage, 0, 0, 0);
}

int aperture_variant(int landShadowQuality) { return landShadowQuality < 0 ? 0 : landShadowQuality > 2 ? 2 : landShadowQuality; }

SunMapPass sun_map_pass(__m128 sunDir, float sunCos, float minTan) {
  SunMapPass p{};
  float alpha = std::acos(sunCos), t = std::tan(alpha), m = std::sqrt(1.0f - sunCos * sunCos) / sunCos;
  float sx = getx(sunDir), sy = gety(sunDir), sz = getz(sunDir);
  if (std::cos(alpha * 0.5f) <= std::fabs(sy)) {
    p.fill = true, p.c0[0] = SUN_ALL_LIT[0], p.c0[1] = SUN_ALL_LIT[1];
    return p;
  }
  float len = std::sqrt(sx * sx + sz * sz), hx = sx / len, hz = sz / len, e = sy / len;
  float lower = std::max((e - m) / (1 + e * m), minTan);
  // Past the zenith the tangent formula wraps negative: the disc's upper edge is straight up.
  float upper = 1 - e * m > 0 ? std::max((e + m) / (1 - e * m), minTan) : ZENITH_TAN;
  if (upper - lower <= 0.001f) {
    p.fill = true, p.c0[0] = SUN_ALL_SHADOWED[0], p.c0[1] = SUN_ALL_SHADOWED[1];
    return p;
  }
  float w = (upper - lower) / (1 + upper * lower);
  if (w > t) {
    float u = (w - t) / (1 + w * t);
    u = u / (std::sqrt(u * u + 1) + 1);
    upper = (upper - u) / (1 + u * upper);
    lower = (u + lower) / (1 - u * lower);
  }
  p.fill = false;
  p.c0[0] = hx * TEXEL, p.c0[1] = hz * TEXEL, p.c0[2] = upper, p.c0[3] = lower;
  return p;
}

FoamPass next_foam_pass(int& counter, int cx, int cz) {
  FoamPass p{};
  counter++;
  p.c0[3] = 0.5f;
  if (counter != FOAM_HALF_CYCLE && counter < FOAM_CYCLE) return p;
  p.reset = counter >= FOAM_CYCLE ? 1 : 2;
  if (counter >= FOAM_CYCLE) counter = 0;
  p.c0[0] = float(cx - 256) / 512.0f, p.c0[1] = float(cz - 256) / 512.0f;
  float r1 = RndGen::frand(render_rnd_seed), r2 = RndGen::frand(render_rnd_seed), r3 = RndGen::frand(render_rnd_seed);
  float a = 6.2831853f * r1;
  p.c1[0] = 512.0f * r2, p.c1[1] = 512.0f * r3, p.c1[2] = std::cos(a), p.c1[3] = std::sin(a);
  return p;
}

float foam_weight(int counter, float f) { return 1.0f - std::fabs((float(counter) + f - float(FOAM_HALF_CYCLE)) * 0.05f); }

namespace HeightmapRenderer {

void updateSunMap() {
  std::swap(prevSunMap, curSunMap);
  SunMapPass p = sun_map_pass(sky_sun_dir, sky_sun_cos, sky_light_min_tan);
  if (p.fill) return fill_sun_map(p.c0);
  bind_top_level(0, hmapTex);
  set_clip_to_map();
  set_ps_consts(0, p.c0, 1);
  draw_into(sunMap, hmr.shaders.sunShadow);
  restore_filter(0);
  set_texture(0, sunMap);
  hmr_ps_vec(0, -p.c0[1], p.c0[0], 0, 0);
  draw_into(curSunMap, hmr.shaders.sunBlur);
}

void updateWaterFoamTex() {
  ProfilerBlock block("HeightmapRenderer::updateWaterFoamTex", 0);
  std::swap(hmr.prevFoamState, hmr.curFoamState);
  FoamPass p = next_foam_pass(hmr.foamCounter, hmr.cx, hmr.cz);
  set_ps_consts(0, p.c0, 1);
  set_ps_consts(1, p.c1, 1);
  hmr_bind_wrapped(0, hmr.prevFoamState);
  set_texture_filter(0, false);
  hmr_bind_wrapped(1, hmr.waterVelTex);
  set_clip_to_map();
  draw_into(hmr.curFoamState, hmr.shaders.foam[p.reset]);
  set_texture(0, nullptr);
  set_texture_filter(0, true);
}

void interpTex(Texture* dest, Texture* from, float f, Texture* to, int size, const CellBox* region) {
  set_render_target(dest, 0, false);
  set_shader(hmr.shaders.interp);
  bind_top_level(0, from);
  bind_top_level(1, to);
  float half = 0.5f / float(size);
  hmr_vs_vec(16, 0.5f, -0.5f, half + 0.5f, half + 0.5f);
  hmr_ps_vec(0, f, f, f, f);
  draw_over(region, size);
  restore_filter(0);
  restore_filter(1);
}

}  // namespace HeightmapRenderer

void update_derived_maps(const float* land) {
  ProfilerBlock block("update HMR textures", 0);
  set_blend_none();
  note_land(land);
  if (!hmr.normRegion.empty())
    height_pass(hmr.prevNormTex, hmr.curNormTex, hmr.shaders.norm, &hmr.normRegion, HMR_NORMAL_SIZE);
  if (!hmr.highQuality) return;
  height_pass(hmr.prevAperTex, hmr.curAperTex, hmr.shaders.aper[aperture_variant(land_shadow_quality)]);
  updateSunMap();
  updateWaterFoamTex();
}

void interpolate_maps(float f) {
  ProfilerBlock block("interp HMR textures", 0);
  set_blend_none();
  if (hmr.highQuality) {
    interpTex(aperTex, hmr.prevAperTex, f, hmr.curAperTex, HMR_TEX_SIZE);
    interpTex(sunMap, prevSunMap, f, curSunMap, HMR_TEX_SIZE);
  }
  interpTex(curHmapTex, prevHmapTex, f, hmapTex, HMR_TEX_SIZE);
  if (!hmr.normRegion.empty())
    interpTex(normTex, hmr.prevNormTex, f, hmr.curNormTex, HMR_NORMAL_SIZE, &hmr.normRegion);
}

void clear_foam_states() {
  if (!hmr.highQuality) return;
  for (Texture* t : {hmr.prevFoamState, hmr.curFoamState}) {
    set_render_target(t, 0, false);
    clear_view_color(0);
  }
}

void copy_newest_maps_to_older() {
  copy_texture(hmr.curNormTex, hmr.prevNormTex);
  if (!hmr.highQuality) return;
  copy_texture(hmr.curAperTex, hmr.prevAperTex);
  copy_texture(curSunMap, prevSunMap);
  copy_texture(hmr.curFoamState, hmr.prevFoamState);
}

CellBox changed_normal_cells(const DynArray<float>& last, const float* land) {
  if (last.num != HMAP_CELLS) return {0, 0, HMAP_SIZE - 1, HMAP_SIZE - 1};
  CellBox box = EMPTY_CELL_BOX;
  for (int z = 0; z < HMAP_SIZE; z++) {
    const float *was = last.data + z * HMAP_SIZE, *now = land + z * HMAP_SIZE;
    if (memcmp(was, now, sizeof(float) * HMAP_SIZE) == 0) continue;
    int x0 = 0, x1 = HMAP_SIZE - 1;
    while (was[x0] == now[x0]) x0++;
    while (was[x1] == now[x1]) x1--;
    box = merged(box, {x0, z, x1, z});
  }
  if (box.empty()) return box;
  grow_axis(box.x0, box.x1);
  grow_axis(box.z0, box.z1);
  return box;
}
