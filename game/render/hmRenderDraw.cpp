// The terrain's draws. The caller binds the targets and sets depth,
// stencil and blending; each draw binds only its own shaders, declarations,
// buffers, samplers and constants, and leaves most of them bound: the horizon
// relies on what land and water left.
#include "d3d_device.h"
#include "d3d_render.h"
#include "hmRenderState.h"
#include "misc/qy_profiler.h"
#include "misc/qy_rounding.h"
#include "sceneView.h"
#include "sky.h"

using namespace HeightmapRenderer;

namespace {

enum : int { VERTEX_SAMPLER = 257, GRID_VERTICES = HMR_WINDOW_CELLS };

void set_ps_sky_constants() {
  hmr_ps_vec(0, getx(sky_sun_dir), gety(sky_sun_dir), getz(sky_sun_dir), sky_sun_cos);
  set_ps_consts(1, reinterpret_cast<const float*>(sky_consts), SKY_VECTORS);
  set_ps_consts(13, reinterpret_cast<const float*>(&sky_light_dir), 1);
}

void draw_fluid(Shader* s, VBuffer* vb, IBuffer* ib, int quads, float f, Texture* extra3, Texture* extra4) {
  if (hmr.highQuality) {
    hmr_bind_wrapped(0, aperTex);
    if (extra3) set_texture(3, extra3);
    set_texture(4, extra4);
    hmr_ps_vec(12, foam_weight(hmr.foamCounter, f), 0, 0, 0);
    hmr_ps_vec(13, 0.5f, -0.5f, 0.5f / float(d3d_wd) + 0.5f, 0.5f / float(d3d_ht) + 0.5f);
    hmr_bind_wrapped(VERTEX_SAMPLER + 1, hmr.prevFoamState);
    hmr_bind_wrapped(VERTEX_SAMPLER + 2, hmr.curFoamState);
    hmr_vs_vec(17, f, 0, 0, 0);
  }
  set_vdecl(hmr.fluidDecl);
  set_shader(s);
  set_ibuf(ib);
  set_vbuf(0, vb, 0, sizeof(FluidVertex));
  draw_indexed(D3DPT_TRIANGLELIST, 0, 0, GRID_VERTICES, 0, 2 * quads);
  if (!hmr.highQuality) return;
  set_texture(VERTEX_SAMPLER + 1, nullptr);
  set_texture(VERTEX_SAMPLER + 2, nullptr);
}

}  // namespace

namespace HeightmapRenderer {

void render(float) {
  ProfilerBlock block("HeightmapRenderer::render", 0);
  int cx = int_round(getx(cur_view_itm[3])), cz = int_round(getz(cur_view_itm[3]));
  if (hmr.highQuality) set_texture(0, aperTex);
  Texture* maps[] = {normTex, colrTex, topcTex, hmr.detailTex};
  for (int s = 1; s <= 4; s++) set_texture(s, maps[s - 1]);
  for (int s = 0; s <= 4; s++) set_texture_address(s, 0, 0, 0);
  hmr_vs_vec(16, 1.0f / 512, 1.0f / 512, 1.0f / 1024, 1.0f / 4096);
  hmr_vs_vec(17, float(cx - HMR_WINDOW / 2), float(cz - HMR_WINDOW / 2), 0, 0);
  set_ps_sky_constants();
  hmr_bind_wrapped(VERTEX_SAMPLER, curHmapTex);

  set_vdecl(hmr.nearLandDecl);
  set_vbuf(0, hmr.nearPatchVB, 0, 8);
  set_vbuf(1, hmr.nearLandVB, 0, sizeof(NearLandInstance));
  set_instancing(hmr.nearLandCount);
  set_ibuf(hmr.nearPatchIB);
  set_shader(hmr.shaders.landInst);
  if (hmr.nearLandCount > 0) draw_indexed(D3DPT_TRIANGLELIST, 0, 0, 25, 0, 32);
  set_instancing(0);

  set_vdecl(hmr.farLandDecl);
  set_shader(hmr.shaders.land);
  set_ibuf(hmr.farLandIB);
  set_vbuf(0, hmr.landGridVB, 0, 4);
  draw_indexed(D3DPT_TRIANGLELIST, 0, 0, GRID_VERTICES, 0, 2 * hmr.farLandQuads);
}

void renderLava(float f) {
  ProfilerBlock block("HeightmapRenderer::renderLava", 0);
  draw_fluid(hmr.shaders.lava, hmr.lavaVB, hmr.lavaIB, hmr.lavaQuads, f, hmr.detailTex, hmr.lavaTex);
}

void renderWater(float f) {
  ProfilerBlock block("HeightmapRenderer::renderWater", 0);
  draw_fluid(hmr.shaders.water, hmr.waterVB, hmr.waterIB, hmr.waterQuads, f, nullptr, hmr.foamTex);
  if (hmr.highQuality) set_texture(1, hmapTex);
}

// The horizon's vertices stand on the newest heights averaged over more cells
// the farther they lie, so that ridges too fine to draw there do not fold the
// grid into slivers a pixel thin.
void renderHorizon() {
  set_vdecl(hmr.horizonDecl);
  set_shader(hmr.shaders.horizon);
  set_texture(0, sky_tex);
  set_texture_filter(0, false);
  hmr_bind_wrapped(VERTEX_SAMPLER, hmapTex);
  set_texture_filter(VERTEX_SAMPLER, true);
  set_ibuf(hmr.horizonIB);
  set_vbuf(0, hmr.horizonVB, 0, sizeof(HorizonVertex));
  draw_indexed(D3DPT_TRIANGLELIST, 0, 0, GRID_VERTICES, 0, 2 * hmr.horizonQuads);
  set_texture_filter(0, true);
  set_texture_filter(VERTEX_SAMPLER, false);
  set_texture(VERTEX_SAMPLER, curHmapTex);
}

// Only the sky quad's part below the camera: the march, however cheaply it
// ends, would cost every pixel of the sky above too (the rasterizer runs a
// branch not taken all the same).
void renderDistantLand() {
  ProfilerBlock block("HeightmapRenderer::renderDistantLand", 0);
  __m128 fan[SKY_BELOW_CORNERS];
  int corners = sky_quad_below(gety(cur_view_itm[3]), fan);
  if (corners < 3 || !write_sky_points(hmr.distantLandVB, fan, corners)) return;
  set_vdecl(hmr.distantLandDecl);
  set_vbuf(0, hmr.distantLandVB, 0, 12);
  set_shader(hmr.shaders.distantLand);
  Texture* maps[] = {hmapTex, colrTex, topcTex};
  for (int s = 1; s <= 3; s++) {
    hmr_bind_wrapped(s, maps[s - 1]);
    set_texture_filter(s, true);
  }
  set_ps_sky_constants();
  set_ps_consts(16, reinterpret_cast<const float*>(&cur_view_itm.r[3]), 1);
  hmr_ps_vec(17, distantLandFrom(), 0, 0, 0);
  draw_prim(D3DPT_TRIANGLEFAN, 0, corners - 2);
}

void renderDebug() {}

}  // namespace HeightmapRenderer
