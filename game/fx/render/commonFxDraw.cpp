// The two effect draws of a frame. Trails and bolts go into the opaque phase
// as plain triangle lists; particles are instanced quads, accumulated at
// quarter size and composited over the scene when OIT is on.
#include <mutex>
#include <utility>

#include "commonFx.h"
#include "commonFxResources.h"
#include "d3d_device.h"
#include "d3d_render.h"
#include "dynVB.h"
#include "fxParticles.h"
#include "fxVertex.h"
#include "lightning.h"
#include "postfx.h"
#include "sceneView.h"
#include "trailFx.h"

namespace {

enum : int { ADDRESS_WRAP = 0, ADDRESS_CLAMP = 1 };
enum : int { CULL_NONE = 0, CULL_CCW = 1 };
constexpr int kQuadInstanceArg = 4 * 65536 + 2;  // 4 vertices, 2 triangles

void ps_vec(int reg, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  set_ps_consts(reg, v, 1);
}

void sampler(int stage, Texture* t, int address, bool linear) {
  set_texture(stage, t);
  set_texture_address(stage, address, address, address);
  set_texture_filter(stage, linear);
}

// A full-screen quad is never drawn as lines.
void full_screen_quad() {
  if (use_wireframe) set_wireframe(false);
  draw_postfx();
  if (use_wireframe) set_wireframe(true);
}

// The scene depth reduced to quarter size, then the two accumulation targets
// cleared to "nothing drawn": no colour, everything behind fully visible.
void begin_oit() {
  set_render_target(uber_low_depth_tex, 0, false);
  ps_vec(16, 1.0f / float(d3d_wd), 1.0f / float(d3d_ht), 0, 0);
  set_shader(common_fx.downsampleZShader);
  set_zenable(false);
  full_screen_quad();
  set_render_target(uber_low_rt1, 0, false);
  set_render_target(uber_low_rt2, 1, false);
  set_texture(12, uber_low_depth_tex);
  set_texture_filter(12, false);
  ps_vec(16, 1.0f / float(d3d_wd / 4), 1.0f / float(d3d_ht / 4), 0, 0);
  clear_view_color(0xff000000);
  set_blend_oit();
}

void draw_pool(Shader* shader, Texture* atlas, ParticlePool& pool, float dt, float ik) {
  set_shader(shader);
  set_texture(0, atlas);
  common_vb_writer.start(dyn_vb_draw_instanced, kQuadInstanceArg, 1, int(sizeof(FxParticleInstance)));
  {
    std::lock_guard lock(pool.mutex);
    pool.render(dt, ik);
  }
  common_vb_writer.flush(true);
}

// The accumulated particles over the scene's colour into the spare screen
// target, which then becomes the scene's colour.
void composite_oit() {
  set_render_target(postfx_screen_tex[0], 0, true);
  set_render_target(nullptr, 1, false);
  set_shader(common_fx.postBlendShader);
  sampler(0, uber_low_rt1, ADDRESS_CLAMP, false);
  sampler(1, uber_low_rt2, ADDRESS_CLAMP, false);
  sampler(2, scene_color_tex, ADDRESS_CLAMP, false);
  const float clipToUv[4] = {0.5f, -0.5f, 0.5f / float(d3d_wd) + 0.5f, 0.5f / float(d3d_ht) + 0.5f};
  set_vs_consts(16, clipToUv, 1);
  set_zenable(false);
  full_screen_quad();
  std::swap(scene_color_tex, postfx_screen_tex[0]);
  set_render_target(scene_color_tex, 0, true);
  set_texture(2, nullptr);
}

void restore_states() {
  set_wireframe(use_wireframe);
  for (int s = 0; s < 3; s++) set_texture_address(s, ADDRESS_WRAP, ADDRESS_WRAP, ADDRESS_WRAP);
  for (int s : {0, 1, 2, 12}) set_texture_filter(s, true);
  set_blend_none();
  set_cull_mode(CULL_CCW);
  set_zenable(true);
  set_zwrite(true);
}

}  // namespace

void render_common_fx(float dt, float ik) {
  if (common_fx_oit) {
    begin_oit();
  } else {
    set_zenable(true);
    set_blend_prealpha();
  }
  set_vdecl(common_fx.particleDecl);
  set_vbuf(0, common_fx.quadVB, 0, 4);
  set_ibuf(common_fx.quadIB);
  set_cull_mode(CULL_NONE);
  set_zwrite(false);
  draw_pool(common_fx.blendPartShader, common_fx.blendTex, blend_particles, dt, ik);
  draw_pool(common_fx.glowPartShader, common_fx.glowTex, glow_particles, dt, ik);
  set_instancing(0);
  set_blend_none();
  set_cull_mode(CULL_CCW);
  if (common_fx_oit) composite_oit();
  restore_states();
}

void render_common_solid_fx(float dt, float ik) {
  set_cull_mode(CULL_NONE);
  set_vdecl(common_fx.trailDecl);
  set_shader(common_fx.trailShader);
  set_texture(0, common_fx.glowTex);
  common_vb_writer.start(dyn_vb_draw_prim, D3DPT_TRIANGLELIST, 0, int(sizeof(FxVertex)));
  {
    std::lock_guard lock(trail_mutex);
    for (const TrailFx& trail : trail_table) trail.render(ik);
  }
  common_vb_writer.flush(false);
  set_texture(0, common_fx.lightningTex);
  render_lightning_fx(dt);
  common_vb_writer.flush(true);
  set_cull_mode(CULL_CCW);
}
