// Stages 2 and 3 of the terrain's texture pipeline: the maps derived from the
// heights on the GPU after an upload (normals, aperture, sun shadow, foam),
// and the per-frame blend of each ping-pong pair. Every pass is one
// full-target quad without a depth surface. The normal maps are 2048 x 2048,
// sixteen times the others: while the land stays as it is they are neither
// redrawn nor blended again.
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

void draw_into(Texture* target, Shader* s) {
  set_render_target(target, 0, false);
  set_shader(s);
  draw_postfx();
}

// Clip space to the 512-texel maps, with their half-texel offset.
void set_clip_to_map() { hmr_vs_vec(17, 0.5f, -0.5f, 0.5f + 0.5f * TEXEL, 0.5f + 0.5f * TEXEL); }

// Normals or aperture from the newest heights into the newer map of a pair.
void height_pass(Texture*& prev, Texture*& cur, Shader* s) {
  std::swap(prev, cur);
  hmr_bind_wrapped(0, hmapTex);
  set_clip_to_map();
  hmr_ps_vec(0, TEXEL, TEXEL, 0, 0);
  hmr_vs_vec(16, 1, 1, 0, 0);
  draw_into(cur, s);
}

void fill_sun_map(const float* pair) {
  hmr_ps_vec(16, pair[0], pair[1], 0, 0);
  draw_into(curSunMap, hmr.shaders.clearShadow);
}

void note_land(const float* land) {
  bool same = hmr.lastLand.num == HMAP_CELLS && memcmp(hmr.lastLand.data, land, sizeof(float) * HMAP_CELLS) == 0;
  hmr.landRepeats = same ? hmr.landRepeats + 1 : 0;
  if (!same) hmr.lastLand.setFrom(land, HMAP_CELLS);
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
  float r1 = RndGen::frand(game_rnd_seed), r2 = RndGen::frand(game_rnd_seed), r3 = RndGen::frand(game_rnd_seed);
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
  hmr_bind_wrapped(0, hmapTex);
  set_clip_to_map();
  set_ps_consts(0, p.c0, 1);
  draw_into(sunMap, hmr.shaders.sunShadow);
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

void interpTex(Texture* dest, Texture* from, float f, Texture* to, int size) {
  set_render_target(dest, 0, false);
  set_shader(hmr.shaders.interp);
  hmr_bind_wrapped(0, from);
  hmr_bind_wrapped(1, to);
  float half = 0.5f / float(size);
  hmr_vs_vec(16, 0.5f, -0.5f, half + 0.5f, half + 0.5f);
  hmr_ps_vec(0, f, f, f, f);
  draw_postfx();
}

}  // namespace HeightmapRenderer

void update_derived_maps(const float* land) {
  ProfilerBlock block("update HMR textures", 0);
  set_blend_none();
  note_land(land);
  if (hmr.landRepeats < 2) {
    height_pass(hmr.prevNormTex, hmr.curNormTex, hmr.shaders.norm);
    hmr.normTexSettled = false;
  }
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
  if (hmr.landRepeats >= 1 && hmr.normTexSettled) return;
  interpTex(normTex, hmr.prevNormTex, f, hmr.curNormTex, HMR_NORMAL_SIZE);
  hmr.normTexSettled = hmr.landRepeats >= 1;
}
