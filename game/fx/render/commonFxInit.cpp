// The GPU resources of the common effects: quarter-size OIT targets with their
// permanent fallback, the atlases, the shaders, the two vertex declarations
// and the particle quad.
#include <cstdint>

#include "appSettings.h"
#include "commonFx.h"
#include "commonFxResources.h"
#include "d3d_device.h"
#include "d3d_shaders.h"
#include "d3d_tables.h"
#include "misc/qy_fatal.h"
#include "misc/qy_log.h"
#include "textures.h"

// init_common_fx decides it; a failed target creation clears it, and a later resize does not set
// it again.
bool common_fx_oit = false;
Texture* uber_low_rt1 = nullptr;
Texture* uber_low_rt2 = nullptr;
Texture* uber_low_depth_tex = nullptr;
CommonFxResources common_fx;

namespace {

enum : int { GFX_HIGH = 1 };
// Not Direct3D's own D3DDECLTYPE and D3DDECLUSAGE numbers, so the d3d9.h constants cannot stand in
// for these.
enum : uint8_t { FLOAT2 = 2, FLOAT3 = 3, FLOAT4 = 4, COLOR = 5, SHORT2 = 6 };
enum : uint8_t { POSITION = 0, USAGE_COLOR = 2, TEXCOORD = 3 };

const VDeclElem kTrailDecl[] = {
    {0, 0, FLOAT3, POSITION, 0}, {12, 0, COLOR, USAGE_COLOR, 0}, {16, 0, FLOAT3, TEXCOORD, 0}, {0, 255, 0, 0, 0}};
// Stream 0 gives the quad's corner and stream 1 the particle, 12 + 8 + 4 + 16 = 40 bytes, which
// FxParticleInstance has to match.
const VDeclElem kParticleDecl[] = {{0, 0, SHORT2, POSITION, 10},     {0, 1, FLOAT3, POSITION, 0},
                                   {12, 1, FLOAT2, POSITION, 1},     {20, 1, COLOR, USAGE_COLOR, 0},
                                   {24, 1, FLOAT4, TEXCOORD, 0},     {0, 255, 0, 0, 0}};

void release_targets() {
  for (Texture** t : {&uber_low_rt1, &uber_low_rt2, &uber_low_depth_tex}) {
    release_texture(*t);
    *t = nullptr;
  }
}

void create_particle_quad() {
  common_fx.quadVB = create_vbuf(16, BUF_STATIC);
  common_fx.quadIB = create_ibuf(6, BUF_STATIC);
  if (!common_fx.quadVB || !common_fx.quadIB) fatal("can't create particle VB");
  static const int16_t corners[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
  // Both triangles wind the same way and share the edge from corner 1 to corner 2.
  static const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
  void* vp = lock_vbuf(common_fx.quadVB, 0, 0);
  ASSERT(vp);
  memcpy(vp, corners, sizeof corners);
  unlock_vbuf(common_fx.quadVB);
  void* ip = lock_ibuf(common_fx.quadIB, 0, 0);
  ASSERT(ip);
  memcpy(ip, indices, sizeof indices);
  unlock_ibuf(common_fx.quadIB);
}

void destroy(Shader*& s) {
  if (s) destroy_shader(s);
  s = nullptr;
}

void create_particle_shaders() {
  destroy(common_fx.blendPartShader);
  destroy(common_fx.glowPartShader);
  // The name and the value each end in a zero, and the literal's own terminator closes the list.
  // It is split in two because \01 within one literal would be read as a single octal escape.
  const char* defines = common_fx_oit ? nullptr : "LOW_MODE\0" "1\0";
  common_fx.blendPartShader = create_shader("blendPart.sh", defines);
  common_fx.glowPartShader = create_shader("glowPart.sh", defines);
}

void create_shaders() {
  common_fx.trailShader = create_shader(gfx_quality == GFX_HIGH ? "dr_trail.sh" : "trail.sh", nullptr);
  create_particle_shaders();
  // The two shaders below stay loaded if a later resize falls back to low mode; close_common_fx
  // destroys them.
  if (!common_fx_oit) return;
  common_fx.postBlendShader = create_shader("postBlend.sh", nullptr);
  common_fx.downsampleZShader = create_shader("downsampleZ.sh", nullptr);
}

}  // namespace

void common_fx_after_screen_resize() {
  release_targets();
  if (!common_fx_oit) return;
  // Integer division: 1366 x 768 gives 341 x 192. begin_oit repeats the same quotients for its
  // texel size, so change both together.
  int w = d3d_wd / 4, h = d3d_ht / 4;
  uber_low_rt1 = create_render_target(w, h, TEXFMT_A16B16G16R16F);
  uber_low_rt2 = create_render_target(w, h, TEXFMT_A16B16G16R16F);
  uber_low_depth_tex = create_render_target(w, h, TEXFMT_G16R16F);
  if (uber_low_rt1 && uber_low_rt2 && uber_low_depth_tex) {
    debug("created %dx%d low-resolution OIT RTs", w, h);
    return;
  }
  debug("failed to create low-resolution OIT RTs, falling back to low mode");
  release_targets();
  // Cleared before the shaders are remade, because create_particle_shaders reads it. During init
  // blendPartShader is still null here, and create_shaders later picks the low variant by itself.
  common_fx_oit = false;
  // Shaders made for OIT would write to targets that no longer exist.
  if (common_fx.blendPartShader) create_particle_shaders();
}

void init_common_fx() {
  reset_common_fx();
  // The assignment frees nothing, so resources of an earlier init have to be closed first.
  common_fx = {};
  common_fx_oit = gfx_quality == GFX_HIGH && check_render_target_format(TEXFMT_A16B16G16R16F);
  // Has to run before create_shaders, since it may turn OIT off.
  common_fx_after_screen_resize();
  common_fx.blendTex = get_texture("blendfx.dds", true);
  common_fx.glowTex = get_texture("glowfx.dds", true);
  common_fx.lightningTex = get_texture("lightning.dds", true);
  create_shaders();
  common_fx.trailDecl = get_vdecl(kTrailDecl);
  common_fx.particleDecl = get_vdecl(kParticleDecl);
  create_particle_quad();
}

void close_common_fx() {
  release_targets();
  for (Texture* t : {common_fx.blendTex, common_fx.glowTex, common_fx.lightningTex})
    if (t) free_texture(t);
  for (Shader** s : {&common_fx.trailShader, &common_fx.blendPartShader, &common_fx.glowPartShader,
                     &common_fx.postBlendShader, &common_fx.downsampleZShader})
    destroy(*s);
  if (common_fx.quadVB) release_vbuf(common_fx.quadVB);
  if (common_fx.quadIB) release_ibuf(common_fx.quadIB);
  // Null pointers make the guarded releases above skip on a second close.
  common_fx = {};
}
