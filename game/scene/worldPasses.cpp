// The two pass sequences of the world draw. Stencil value 1 marks pixels
// covered by world geometry, 2 the horizon; the sky fills what stays 0. Every
// renderer's call sits in a profiler block, so a recorder can tell the
// driver's own time from the renderers'.
#include "appSettings.h"
#include "commonFx.h"
#include "d3d_device.h"
#include "d3d_render.h"
#include "debugVis.h"
#include "frameDriver.h"
#include "gameKeys.h"
#include "gameModes.h"
#include "gen/gameobjFuncTable.h"
#include "hmRender.h"
#include "misc/qy_profiler.h"
#include "misc/qy_random.h"
#include "pcloudBrushes.h"
#include "postfx.h"
#include "sceneShaders.h"
#include "sceneView.h"
#include "shadowMaps.h"
#include "sky.h"

namespace {

enum : int { ADDRESS_WRAP = 0, ADDRESS_CLAMP = 1 };
const uint32_t RENDERER_BLOCK_COLOR = 0xff4caf50;

void vs_vec(int reg, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  set_vs_consts(reg, v, 1);
}

void ps_vec(int reg, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  set_ps_consts(reg, v, 1);
}

void sampler(int stage, Texture* t, int address, bool linear) {
  set_texture(stage, t);
  set_texture_address(stage, address, address, address);
  set_texture_filter(stage, linear);
}

// Sampler 7 and the constants every world shader reads; w of c8 is 1 / far or 0.
void set_shared_constants(float w) {
  set_texture(7, brush_tex);
  vs_vec(8, use_fog ? 1.0f : 0.0f, 1.0f / float(brush_tex_cells), 0, w);
  set_brush_splat_scales(44);
  // Packs (x, y, z, sky_sun_cos): unpackhi gives (z, cos, w, cos), and 0xC4 takes x and y from the
  // direction, then elements 0 and 3 of that.
  __m128 sun = _mm_shuffle_ps(sky_sun_dir, _mm_unpackhi_ps(sky_sun_dir, _mm_set1_ps(sky_sun_cos)), 0xC4);
  set_vs_consts(30, reinterpret_cast<const float*>(&sun), 1);
  // The block starts at c31 and the light direction sits at c43, so 12 vectors fit before the two
  // overlap.
  set_vs_consts(31, reinterpret_cast<const float*>(sky_consts), SKY_VECTORS);
  set_vs_consts(43, reinterpret_cast<const float*>(&sky_light_dir), 1);
}

// Both qualities call this with stencil writing on, which later keeps the sky off these pixels.
// Game objects are left out while their module function is not bound.
void draw_geometry(float t, float ik) {
  HeightmapRenderer::render(t);
  if (gameobj_func_table.render_gameobj) {
    ProfilerBlock b("render_gameobj", RENDERER_BLOCK_COLOR);
    gameobj_func_table.render_gameobj(t);
  }
  HeightmapRenderer::renderLava(ik);
  ProfilerBlock b("render_common_solid_fx", RENDERER_BLOCK_COLOR);
  render_common_solid_fx(t, ik);
}

void draw_common_fx(float t, float ik) {
  ProfilerBlock b("render_common_fx", RENDERER_BLOCK_COLOR);
  render_common_fx(t, ik);
}

void draw_horizon() {
  ProfilerBlock b("HeightmapRenderer::renderHorizon", RENDERER_BLOCK_COLOR);
  HeightmapRenderer::renderHorizon();
}

void stencil_write(int ref) {
  set_stencil_test(0xff, ref, D3DCMP_ALWAYS);
  set_stencil_replace_bits(0xff);
}

// Compares with 0 and writes nothing: D3DCMP_EQUAL limits drawing to pixels that neither geometry
// nor horizon has marked.
void stencil_only(int func) {
  set_stencil_replace_bits(0);
  set_stencil_test(0xff, 0, func);
}

// The terrain's maps the horizon reads: the heights with the fluids', the
// surface colour and its overlay.
void bind_horizon_maps() {
  sampler(1, HeightmapRenderer::hmapTex, ADDRESS_WRAP, true);
  sampler(2, HeightmapRenderer::colrTex, ADDRESS_WRAP, true);
  sampler(3, HeightmapRenderer::topcTex, ADDRESS_WRAP, true);
}

void set_camera_ps(int reg) { set_ps_consts(reg, reinterpret_cast<const float*>(&cur_view_itm.r[3]), 1); }

// The sky, and below its horizon the distant land, where nothing was drawn.
void sky_where_empty() {
  // In wireframe the grey from the clear stays as background.
  if (use_wireframe) return;
  stencil_only(D3DCMP_EQUAL);
  ProfilerBlock b("render_sky", RENDERER_BLOCK_COLOR);
  render_sky();
  HeightmapRenderer::renderDistantLand();
}

void debug_pass(bool terrainDebug) {
  ProfilerBlock b("debug vis", RENDERER_BLOCK_COLOR);
  start_draw_debug_vis();
  if (gameobj_func_table.render_debug_vis_gameobj) gameobj_func_table.render_debug_vis_gameobj();
  if (terrainDebug) {
    HeightmapRenderer::renderDebug();
    render_sky_debug();
  }
  if (cur_game_mode) cur_game_mode->renderDebug();
  end_draw_debug_vis();
}

// The rows that turn a full-target position into the view ray reaching depth 1.
void set_view_rays(const Matrix44& proj, float far) {
  // At depth far the view's right edge lies far / proj.r[0].x to the side: 500 units for far 1000
  // and a scale of 2. With axes of this length, a ray times a depth fraction is the offset from
  // the camera.
  __m128 rays[3] = {cur_view_itm.r[0] * _mm_set1_ps(far / getx(proj.r[0])),
                    cur_view_itm.r[1] * _mm_set1_ps(far / gety(proj.r[1])), cur_view_itm.r[2] * _mm_set1_ps(far)};
  set_vs_consts(17, reinterpret_cast<const float*>(rays), 3);
}

void shadow_pass(const Matrix44& proj, float far) {
  float wd = float(d3d_wd), ht = float(d3d_ht);
  set_render_target(scene_shadow_tex, 0, true);
  set_shader(dr_shadow_map_shader);
  // As scale and offset this maps clip x from -1..1 to 0..1, flips y, and adds half a texel to hit
  // texel centres.
  vs_vec(16, 0.5f, -0.5f, 0.5f + 0.5f / wd, 0.5f + 0.5f / ht);
  set_view_rays(proj, far);
  if (use_ppaa || use_shadows_taa) {
    // Drawn into a variable first: C++ leaves the order of calls within one argument list open,
    // which could swap the two numbers.
    float rx = RndGen::frand(render_rnd_seed);
    ps_vec(15, rx, RndGen::frand(render_rnd_seed), 0, 0);
  } else {
    ps_vec(15, taa_pattern[taa_index][0], taa_pattern[taa_index][1], 0, 0);
  }
  set_camera_ps(16);
  set_ps_consts(17, shadow_cascade_far, 1);
  // Sixteen registers hold four matrices, c18 to c33. The overview matrix follows in c34 to c37
  // and the parameters in c38 to c40, so changing one size moves all that follow.
  set_ps_consts(18, reinterpret_cast<const float*>(shadow_cascade_tm), 16);
  set_ps_consts(34, reinterpret_cast<const float*>(&shadow_overview_tm), 4);
  set_ps_consts(38, &shadow_cascade_params[0][0], 2);
  set_ps_consts(40, shadow_overview_params, 1);
  sampler(0, HeightmapRenderer::sunMap, ADDRESS_WRAP, true);
  sampler(4, sky_tex, ADDRESS_WRAP, false);
  sampler(11, shadow_map_tex, ADDRESS_CLAMP, false);
  sampler(12, shadow_overview_tex, ADDRESS_WRAP, false);
  sampler(13, postfx_screen_tex[2], ADDRESS_CLAMP, false);
  draw_postfx();
  // This pass read stage 4 unfiltered; later draws get linear filtering back.
  set_texture_filter(4, true);
}

// Draws one blur direction, with four offsets in texture units packed two to a register. The two
// textures must differ, since one cannot be read while it is the target.
void blur_shadow(float dx0, float dy0, float dx1, float dy1, float dx2, float dy2, float dx3, float dy3,
                 Texture* from, Texture* to) {
  set_render_target(to, 0, true);
  sampler(11, from, ADDRESS_CLAMP, false);
  ps_vec(18, dx0, dy0, dx1, dy1);
  ps_vec(19, dx2, dy2, dx3, dy3);
  draw_postfx();
}

void shadow_blur_passes(const Matrix44& proj, float far) {
  float wd = float(d3d_wd), ht = float(d3d_ht);
  set_view_rays(proj, far);
  vs_vec(20, 1 / wd, 1 / ht, 0, 0);
  set_camera_ps(16);
  ps_vec(17, wd, ht, 1 / wd, 1 / ht);
  sampler(12, postfx_screen_tex[2], ADDRESS_CLAMP, false);
  // Without blurring, the vertex constants and stage 12 are still set above; final_composite sets
  // neither itself.
  if (!blur_shadows) return;
  set_shader(dr_shadow_blur_shader);
  // Across, then down, each with offsets of 1 to 4 pixels. scene_color_tex is only scratch here,
  // as horizon_and_sky draws over it afterwards; the result ends up back in scene_shadow_tex.
  blur_shadow(1 / wd, 0, 2 / wd, 0, 3 / wd, 0, 4 / wd, 0, scene_shadow_tex, scene_color_tex);
  blur_shadow(0, 1 / ht, 0, 2 / ht, 0, 3 / ht, 0, 4 / ht, scene_color_tex, scene_shadow_tex);
}

void horizon_and_sky() {
  set_render_target(scene_color_tex, 0, true);
  if (use_wireframe) {
    clear_view_color(0x5A5A5A5A);
    set_wireframe(true);
  }
  set_zenable(true);
  // The grid's quads go out in one order whatever the heading: only their
  // own depth keeps a farther quad drawn later from painting over a nearer one.
  set_zwrite(true);
  // The horizon goes only where no world geometry is (stencil bit 0 clear):
  // its coarser ground would poke through the land it continues.
  set_stencil_test(0x01, 2, D3DCMP_EQUAL);
  // Only bit 0 is compared, and reference 2 has it clear: stencil values 0 and 2 pass, 1 fails. A
  // pixel already marked 2 can therefore be drawn again by a nearer quad. All bits are written, so
  // the stored value is 2.
  set_stencil_replace_bits(0xff);
  set_ps_consts(1, reinterpret_cast<const float*>(sky_consts), SKY_VECTORS);
  set_ps_consts(13, reinterpret_cast<const float*>(&sky_light_dir), 1);
  bind_horizon_maps();
  draw_horizon();
  set_wireframe(false);
  set_zwrite(false);
  set_zenable(false);
  set_stencil_replace_bits(0);
  sky_where_empty();
}

void final_composite() {
  set_shader(dr_final_shader);
  stencil_only(D3DCMP_EQUAL);
  // Replaces the test just set, of which only the zero write bits remain. Shading reaches world
  // geometry alone, and horizon and sky keep their pixels in the target that horizon_and_sky set.
  set_stencil_test(0xff, 1, D3DCMP_EQUAL);
  sampler(0, HeightmapRenderer::aperTex, ADDRESS_WRAP, true);
  sampler(1, HeightmapRenderer::hmapTex, ADDRESS_WRAP, true);
  sampler(2, HeightmapRenderer::normTex, ADDRESS_WRAP, true);
  sampler(3, HeightmapRenderer::colrTex, ADDRESS_WRAP, true);
  sampler(4, sky_tex, ADDRESS_WRAP, false);
  sampler(5, HeightmapRenderer::topcTex, ADDRESS_WRAP, true);
  sampler(11, scene_shadow_tex, ADDRESS_CLAMP, false);
  set_camera_ps(16);
  ps_vec(17, use_fog ? 1.0f : 0.0f, 0, 0, 0);
  draw_postfx();
  set_stencil_test(0, 0, 0);
  set_texture_filter(4, true);
}

}  // namespace

void render_world_low(float t, float ik) {
  set_shared_constants(0);
  set_render_target(scene_color_tex, 0, true);
  set_zenable(true);
  set_zwrite(true);
  if (use_wireframe) {
    clear_view(0xB4B4B4B4);
    set_wireframe(true);
  } else {
    // Colour needs no clear, because the sky later fills what geometry leaves empty.
    clear_view_z();
  }
  stencil_write(1);
  draw_geometry(t, ik);
  // Stencil writing is still on, so the sky leaves water pixels alone too.
  HeightmapRenderer::renderWater(ik);
  set_stencil_test(0, 0, 0);
  set_wireframe(false);
  set_zenable(false);
  set_zwrite(false);
  sky_where_empty();
  set_stencil_test(0, 0, 0);
  set_zenable(true);
  set_zwrite(true);
  set_wireframe(use_wireframe);
  debug_pass(false);
  draw_common_fx(t, ik);
}

// Draws geometry into three targets and water into a fourth, works out shadows per pixel, then
// composes all into scene_color_tex. The full-screen passes rebuild view rays from proj, which
// carries the jitter; projNoJitter serves the debug drawing and effects at the end.
void render_world_high(const Matrix44& proj, const Matrix44& projNoJitter, float t, float ik, float far) {
  cur_proj_tm = proj;
  scene_depth_range = far;
  // The third column of the view matrix over far: its dot product with a world position (w = 1) is
  // depth as a fraction, 0.25 for a point 250 deep at far 1000.
  __m128 depthCol = make_vec4(getz(cur_view_tm.r[0]), getz(cur_view_tm.r[1]), getz(cur_view_tm.r[2]),
                              getz(cur_view_tm.r[3])) *
                    _mm_set1_ps(1 / far);
  set_vs_consts(9, reinterpret_cast<const float*>(&depthCol), 1);
  set_shared_constants(0);
  // Geometry: colour, normal and depth at once.
  set_render_target(postfx_screen_tex[3], 0, true);
  set_zenable(true);
  set_zwrite(true);
  set_wireframe(use_wireframe);
  clear_view(0x00FFFFFF);
  set_render_target(postfx_screen_tex[0], 1, false);
  set_render_target(postfx_screen_tex[1], 2, false);
  stencil_write(1);
  draw_geometry(t, ik);
  // Water into its own target over the same depth.
  set_render_target(postfx_screen_tex[2], 0, true);
  set_render_target(nullptr, 1, false);
  set_render_target(nullptr, 2, false);
  // Clears colour only: the geometry's depth must stay, so that land in front still hides the
  // water.
  clear_view_color(0x00FFFFFF);
  HeightmapRenderer::renderWater(ik);
  // Full-screen passes over the geometry pixels only.
  sampler(8, postfx_screen_tex[3], ADDRESS_CLAMP, false);
  sampler(9, postfx_screen_tex[0], ADDRESS_CLAMP, false);
  sampler(10, postfx_screen_tex[1], ADDRESS_CLAMP, false);
  set_wireframe(false);
  set_stencil_replace_bits(0);
  set_zenable(false);
  set_zwrite(false);
  set_stencil_test(0xff, 0, D3DCMP_NOTEQUAL);
  shadow_pass(proj, far);
  if (use_shadows_taa) {
    set_render_target(scene_color_tex, 0, true);
    {
      ProfilerBlock b("apply_taa", RENDERER_BLOCK_COLOR);
      apply_taa(scene_shadow_tex, postfx_screen_tex[3], scene_shadow_history_tex, 0.1f);
    }
    // Swaps pointers, not pixels, so the passes below find the smoothed result under
    // scene_shadow_tex and the raw shadows become scratch.
    std::swap(scene_shadow_tex, scene_color_tex);
  }
  shadow_blur_passes(proj, far);
  horizon_and_sky();
  final_composite();
  // Debug drawing and transparent effects without jitter.
  set_shared_constants(1 / far);
  Matrix44 glob = cur_view_tm * projNoJitter;
  set_vs_consts(0, reinterpret_cast<const float*>(&glob), 4);
  set_zenable(true);
  set_zwrite(true);
  set_wireframe(use_wireframe);
  debug_pass(true);
  draw_common_fx(t, ik);
  // This frame's shadows, blurred if blurring is on, become the history for the next frame.
  // Swapping before final_composite would make it read the old ones.
  if (use_shadows_taa) std::swap(scene_shadow_tex, scene_shadow_history_tex);
}
