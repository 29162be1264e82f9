// The shadow maps' textures and passes. Each pass binds its transforms and
// constants, then hands the target to the game-logic module's caster entry.
#include "shadowMaps.h"

#include "d3d_device.h"
#include "d3d_render.h"
#include "d3d_shaders.h"
#include "d3d_tables.h"
#include "gen/gameobjFuncTable.h"
#include "misc/qy_clipPlanes.h"
#include "misc/qy_fatal.h"
#include "misc/qy_log.h"
#include "moduleState.h"
#include "sceneView.h"
#include "sky.h"

// Renders the cascades into one map and the overview into another, without a depth buffer: each
// target is cleared to a low value and the casters are drawn with a max blend, so the greatest
// value written to a texel stays. render_shadow_maps runs the frame, and each fit step stores the
// transform and parameters for the scene's lookup before the casters are drawn. Sizes live apart
// from the textures, so quality can be set before or after init_shadow_maps. The sky's light
// direction must be up to date before the maps are rendered.
int shadow_map_size = 2048, shadow_overview_size = 512;
Texture* shadow_map_tex = nullptr;
Texture* shadow_overview_tex = nullptr;
float shadow_cascade_far[SHADOW_CASCADES];
Matrix44 shadow_cascade_tm[SHADOW_CASCADES];
Matrix44 shadow_overview_tm;
float shadow_cascade_params[SHADOW_CASCADES][2];
float shadow_overview_params[4];
__m128 shadow_light_dir;
bool show_shadow_map = false;

namespace {

Shader* clear_shadow_shader = nullptr;
Shader* debug_shadow_shader = nullptr;

void release_shadow_map_textures() {
  release_texture(shadow_map_tex);
  release_texture(shadow_overview_tex);
  // set_shadow_map_quality reads these pointers to tell whether there are textures to rebuild.
  shadow_map_tex = shadow_overview_tex = nullptr;
}

void set_vs_vec(int reg, __m128 v) {
  alignas(16) float f[4];
  _mm_store_ps(f, v);
  set_vs_consts(reg, f, 1);
}

void set_vs_matrix(int reg, const Matrix44& m) { set_vs_consts(reg, reinterpret_cast<const float*>(&m), 4); }

// Every texel of the bound target becomes SHADOW_EMPTY.
void clear_shadow_target() {
  // Under the max blend a clear to 0 would hide casters whose value is negative. -512 is also the
  // height at which the overview's depth range begins.
  static const float empty[4] = {-512, -512, -512, -512};
  // With the max blend still on, last frame's higher values would survive the clear, so callers
  // turn it on again afterwards.
  set_blend_none();
  set_shader(clear_shadow_shader);
  set_ps_consts(16, empty, 1);
  draw_postfx();
}

// The constants every caster pass shares, then the casters themselves.
void draw_shadow_casters(const Matrix44& view, const Matrix44& proj, float t, __m128 sun, __m128 light) {
  set_proj_tm(proj);
  set_view_tm(view);
  set_vs_matrix(0, view * proj);
  set_vs_matrix(4, view.inverse());
  // The third column of the view matrix: its dot product with (x, y, z, 1) is the depth along the
  // light.
  set_vs_vec(9, make_vec4(getz(view[0]), getz(view[1]), getz(view[2]), getz(view[3])));
  set_vs_vec(30, sun);
  set_vs_vec(43, light);
  // Without a caster entry nothing is drawn and the target stays empty.
  if (auto casters = gameobj_func_table.render_gameobj_shadow_map) casters(t);
}

__m128 with_w(__m128 v, float w) {
  alignas(16) float f[4];
  _mm_store_ps(f, v);
  return make_vec4(f[0], f[1], f[2], w);
}

void fit_shadow_cascade(const Matrix44& proj, float t, int index, float nearDist, float farDist, int x, int y,
                        int w, int h) {
  ShadowCascadeFit fit = compute_shadow_cascade(cur_view_itm, proj, shadow_light_dir, nearDist, farDist, x, y, w, h,
                                                shadow_map_size);
  set_ortho_planes(fit.view * fit.proj, 0, 1);
  shadow_cascade_tm[index] = fit.tm;
  shadow_cascade_params[index][0] = fit.params[0];
  shadow_cascade_params[index][1] = fit.params[1];
  // The viewport confines the casters to this cascade's quadrant, so the others, which share the
  // target, are left alone.
  set_viewport(x, y, w, h);
  draw_shadow_casters(fit.view, fit.proj, t, with_w(sky_sun_dir, sky_sun_cos), sky_light_dir);
}

void fit_shadow_overview(float t) {
  Matrix44 view, proj;
  compute_shadow_overview(cur_view_itm[3], shadow_overview_size, view, proj, shadow_overview_tm);
  set_ortho_planes(view * proj);
  set_viewport(0, 0, shadow_overview_size, shadow_overview_size);
  // The overview looks straight down whatever the sun does, so both directions are world up; only
  // the sun's cosine is the real one.
  draw_shadow_casters(view, proj, t, make_vec4(0, 1, 0, sky_sun_cos), make_vec4(0, 1, 0, 0));
  shadow_overview_params[0] = shadow_overview_params[1] = 1.0f / 512;
  // The scene's lookup filters the big map over its texels.
  shadow_overview_params[2] = shadow_overview_params[3] = 1.0f / float(shadow_map_size);
}

}  // namespace

void set_shadow_map_quality(int q) {
  // The clamp comes before the shifts below, where a negative count would be undefined.
  if (q < 0) q = 0;
  if (q > SHADOW_MAX_QUALITY) {
    debug("shadow_resolution %d is above %d: using %d", q, SHADOW_MAX_QUALITY, SHADOW_MAX_QUALITY);
    q = SHADOW_MAX_QUALITY;
  }
  // Qualities 0 to 3 give maps of 1024, 2048, 4096 and 8192 texels; the overview is 256 at 0 and
  // 512 from 1 on.
  int size = 1024 << q, overview = (256 << q) < 512 ? 256 << q : 512;
  if (size == shadow_map_size && overview == shadow_overview_size) return;
  shadow_map_size = size, shadow_overview_size = overview;
  // Before the first creation only the sizes are recorded, and create_shadow_map_textures uses
  // them later.
  if (!shadow_map_tex && !shadow_overview_tex) return;
  release_shadow_map_textures();
  create_shadow_map_textures();
}

void create_shadow_map_textures() {
  shadow_map_tex = create_render_target(shadow_map_size, shadow_map_size, TEXFMT_A16B16G16R16F);
  shadow_overview_tex = create_render_target(shadow_overview_size, shadow_overview_size, TEXFMT_A16B16G16R16F);
  if (!shadow_map_tex || !shadow_overview_tex) fatal("Can't create shadow map textures");
}

void init_shadow_maps() {
  create_shadow_map_textures();
  clear_shadow_shader = create_shader("clearShadow.sh", nullptr);
  debug_shadow_shader = create_shader("debugShadowMap.sh", nullptr);
}

void close_shadow_maps() {
  destroy_shader(clear_shadow_shader);
  destroy_shader(debug_shadow_shader);
  clear_shadow_shader = debug_shadow_shader = nullptr;
  release_shadow_map_textures();
}

void render_shadow_maps(const Matrix44& proj, float t, float scale) {
  // Copied first because fit_shadow_cascade reads shadow_light_dir, not the sky's value.
  shadow_light_dir = sky_light_dir;
  set_render_target(shadow_map_tex, 0, false);
  set_stencil_replace_bits(0);
  set_stencil_test(0, 0, 0);
  // The max blend has to see every caster, so depth may neither reject nor be written.
  set_zenable(false);
  set_zwrite(false);
  clear_shadow_target();
  set_blend_max();
  set_texture(4, sky_tex);
  set_texture_filter(4, false);
  set_texture_address(4, 0, 0, 0);
  float f = shadow_last_cascade_far(cur_view_itm[2]);
  // The last distance is at least 256 for any camera, so no slice is empty or reversed.
  const float dist[SHADOW_CASCADES + 1] = {0, 32, 64, 128, f};
  // Only the published distances are divided by scale, the fit uses dist as it is: with scale 2
  // the first three are 16, 32 and 64.
  for (int i = 0; i < SHADOW_CASCADES; i++) shadow_cascade_far[i] = dist[i + 1] / scale;
  int h = shadow_map_size / 2;
  // Cascades 0 and 1 fill the row at y = 0, cascades 2 and 3 the row at y = h.
  for (int i = 0; i < SHADOW_CASCADES; i++) fit_shadow_cascade(proj, t, i, dist[i], dist[i + 1], (i & 1) * h, (i >> 1) * h, h, h);
  set_render_target(shadow_overview_tex, 0, false);
  clear_shadow_target();
  set_blend_max();
  fit_shadow_overview(t);
  set_texture_address(0, 0, 0, 0);
  // Puts back linear filtering on the stage that was set to point sampling for the casters.
  set_texture_filter(4, true);
  set_blend_none();
}

void debug_draw_shadow_map() {
  if (!use_visual_debug || !show_shadow_map || !shadow_map_tex || !debug_shadow_shader) return;
  set_shader(debug_shadow_shader);
  set_blend_none();
  set_texture(0, shadow_map_tex);
  set_texture_filter(0, false);
  float ht = float(d3d_ht);
  // Scaling u by the aspect ratio keeps the map square: at 1920 x 1080 it covers the middle 1080
  // pixels of the width.
  const float toUv[4] = {0.5f * float(d3d_wd) / ht, -0.5f, 0.5f + 0.5f / ht, 0.5f + 0.5f / ht};
  set_vs_consts(16, toUv, 1);
  draw_postfx();
  set_texture_filter(0, true);
}
