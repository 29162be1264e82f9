/*
 * Places the camera for one frame and feeds it, with the two world states, to the low or high pass
 * sequence. render_world publishes the view, the combined matrix and the interpolation factor in
 * globals, so its order matters: the camera comes first, then the listener and projection, then
 * terrain, shadows and shader constants. The jitter goes into the matrix that draws geometry,
 * while the culling planes and shadow maps take the plain projection.
 */
#include "frameDriver.h"

#include <cmath>

#include "appSettings.h"
#include "d3d_device.h"
#include "d3d_render.h"
#include "freeCamera.h"
#include "gameKeys.h"
#include "gen/gameobjFuncTable.h"
#include "gen/gameobjWorldState.h"
#include "hmRender.h"
#include "mainLoop.h"
#include "misc/qy_clipPlanes.h"
#include "misc/qy_profiler.h"
#include "misc/qy_worldWrap.h"
#include "sceneView.h"
#include "shadowMaps.h"
#include "sky.h"
#include "sound.h"
#include "stepDriver.h"

namespace {

const float NEAR_PLANE = 0.1f, FAR_PLANE = 1024.0f;
const uint32_t CALL_BLOCK_COLOR = 0xff4caf50;

// The radical inverse of i in base b, rounded to six decimals.
float halton(int i, int b) {
  // Mirrors the base-b digits of i behind the point, lowest digit first: 6 in base 2 is 110 and
  // gives 0/2 + 1/4 + 1/8 = 0.375.
  double f = 1, r = 0;
  for (; i > 0; i /= b) {
    f /= b;
    r += f * (i % b);
  }
  return float(std::round(r * 1e6) / 1e6);
}

// Fills the pattern while static objects are built. Entry 0 of the sequence would be 0 in both
// bases, so the table starts at i + 1 with (0.5, 0.333333).
struct HaltonTable {
  HaltonTable() {
    for (int i = 0; i < TAA_PATTERN_SIZE; i++) taa_pattern[i][0] = halton(i + 1, 2), taa_pattern[i][1] = halton(i + 1, 3);
  }
};

__m128 row_abs_sum(const Matrix44& m) {
  __m128 mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  return _mm_and_ps(m.r[0], mask) + _mm_and_ps(m.r[1], mask) + _mm_and_ps(m.r[2], mask);
}

void set_listener(const Matrix44& c, float ik) {
  if (!fmod_system) return;
  ProfilerBlock b("sound listener", CALL_BLOCK_COLOR);
  // The move of one step times 20 steps a second gives units per second; wrapping it first keeps a
  // crossing of the world's edge from counting as a huge speed.
  __m128 v = wrap_world_delta(freeCamPos - freeCamPosPrev) * _mm_set1_ps(20);
  auto vec = [](__m128 p) { return FMOD_VECTOR{getx(p), gety(p), getz(p)}; };
  FMOD_3D_ATTRIBUTES a = {vec(c.r[3]), vec(v), vec(c.r[2]), vec(c.r[1])};
  fmod_system->setListenerAttributes(0, &a);
  if (gameobj_func_table.interpolate_sounds) gameobj_func_table.interpolate_sounds(ik);
  wrap_3d_sounds(c.r[3]);
  fmod_system->update();
}

}  // namespace

float taa_pattern[TAA_PATTERN_SIZE][2];
int taa_index = 0;
float taa_radius = 1.0f;
bool use_shadows_taa = true;
bool use_postfx = true;
Texture* scene_shadow_tex = nullptr;
Texture* scene_shadow_history_tex = nullptr;

static HaltonTable halton_table;

Matrix44 scene_projection(float fov, int width, int height) {
  float ys = 1.0f / tanf(fov / 2), xs = ys * float(height) / float(width);
  // Depth runs from 0 at the near plane to 1 at the far one: z = 0.1 gives 0.1q - 0.1q = 0, and z
  // = 1024 gives 1024 before the division by w = 1024.
  float q = FAR_PLANE / (FAR_PLANE - NEAR_PLANE);
  return Matrix44(make_vec4(xs, 0, 0, 0), make_vec4(0, ys, 0, 0), make_vec4(0, 0, q, 1),
                  make_vec4(0, 0, -NEAR_PLANE * q, 0));
}

// A radius of 0 or below would divide by zero in the weight: no jitter then.
bool next_taa_jitter(float& jx, float& jy, float& weight) {
  jx = jy = 0, weight = 1;
  if (!(taa_radius > 0)) return false;
  const float* h = taa_pattern[taa_index];
  taa_index = (taa_index + 1) % TAA_PATTERN_SIZE;
  jx = (2 * h[0] - 1) * taa_radius, jy = (2 * h[1] - 1) * taa_radius;
  // The radius cancels out here, so the weight depends on the pattern alone: the first entry gives
  // jy = -radius / 3 and a weight of about 0.56.
  weight = expf(-5.1525f * (jx * jx + jy * jy) / (taa_radius * taa_radius));
  return true;
}

int world_clock_seconds() {
  float t0 = render_state_0 ? float(render_state_0->stateInfo.time) : 0;
  float t1 = render_state_1 ? float(render_state_1->stateInfo.time) : 0;
  if (!render_state_0 || !render_state_1) t0 = t1 = 0;
  return int(lroundf((t0 + (t1 - t0) * time_ik) * 0.05f));
}

void render_world(float t) {
  float ik = t * 20;
  if (!render_state_0 || !render_state_1) {
    set_render_target(scene_color_tex, 0, true);
    clear_view(0x333333);
    return;
  }
  Matrix44 c;
  calc_free_cam_tm(&c, t);
  cur_view_itm = c;
  cur_view_tm = c.inverse();
  last_frame_camera.store({getx(c.r[3]), getz(c.r[3])}, std::memory_order_relaxed);
  set_listener(c, ik);
  Matrix44 proj = scene_projection(get_camera_fov(), d3d_wd, d3d_ht);
  // Paused, the world is shown at the end of its step; the camera matrix above was built with the
  // real t and still moves smoothly.
  if (game_paused) t = 0.05f, ik = 1;
  time_dt = t, time_ik = ik;
  {
    ProfilerBlock b("interpolate_sky", CALL_BLOCK_COLOR);
    interpolate_sky(ik);
  }
  postfx_frame_color = cur_frame_color_prev + (cur_frame_color - cur_frame_color_prev) * _mm_set1_ps(ik);
  cur_glob_tm = cur_view_tm * proj;
  cur_glob_rk = row_abs_sum(cur_glob_tm);
  Matrix44 jittered = proj;
  float jx, jy, w;
  bool high = gfx_quality == 1;
  taa_jitter_weight = 1;
  // The jitter call stands last, so the pattern advances just in frames that use it.
  if (high && use_ppaa && !use_wireframe && next_taa_jitter(jx, jy, w)) {
    taa_jitter_weight = w;
    // The offset sits in the z row, so it grows with depth and the perspective division cancels
    // that: near and far points shift equally on screen.
    jittered.r[2] += make_vec4(jx / float(d3d_wd), jy / float(d3d_ht), 0, 0);
  }
  Matrix44 glob = cur_view_tm * jittered;
  HeightmapRenderer::prepare(render_state_0, render_state_1, t, jittered);
  if (high) {
    ProfilerBlock b("render_shadow_maps", CALL_BLOCK_COLOR);
    render_shadow_maps(proj, t, FAR_PLANE);
  }
  set_frustum_planes(c, proj);
  set_vs_consts(0, reinterpret_cast<const float*>(&glob), 4);
  set_vs_consts(4, reinterpret_cast<const float*>(&cur_view_itm), 4);
  const float clock[4] = {t + game_clock, 0, 0, 0};
  set_ps_consts(14, clock, 1);
  if (high)
    render_world_high(jittered, proj, t, ik, FAR_PLANE);
  else
    render_world_low(t, ik);
}
