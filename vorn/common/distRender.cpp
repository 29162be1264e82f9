// The shared render objects of distance-field text and icons, the game UI's
// font and icon set, and the states around drawing a batch of them.
#include "d3d_device.h"
#include "d3d_render.h"
#include "d3d_shaders.h"
#include "distFont.h"

Shader* dist_font_shader;
IDirect3DVertexDeclaration9* dist_font_vdecl;
Shader* dist_icon_shader;
IDirect3DVertexDeclaration9* dist_icon_vdecl;
DistFont default_font;
DistIcons ui_icons;

namespace {

// Engine element types: 2 float2, 5 D3DCOLOR; usages 0 position, 2 colour, 3 texcoord.
const VDeclElem dist_font_elems[] = {{0, 0, 2, 0, 0},  {8, 0, 5, 2, 0},  {12, 0, 5, 2, 1},
                                     {16, 0, 2, 3, 0}, {24, 0, 5, 3, 1}, {0, 255, 0, 0, 0}};
// Offsets must follow DistIconVertex: c1 and params are colours 0 and 1, u and v texcoord 0, and
// c2 to c5 texcoords 1 to 4, ending at byte 40.
const VDeclElem dist_icon_elems[] = {{0, 0, 2, 0, 0},  {8, 0, 5, 2, 0},  {12, 0, 5, 2, 1},
                                     {16, 0, 2, 3, 0}, {24, 0, 5, 3, 1}, {28, 0, 5, 3, 2},
                                     {32, 0, 5, 3, 3}, {36, 0, 5, 3, 4}, {0, 255, 0, 0, 0}};

void release_shader(Shader*& s) {
  if (s) destroy_shader(s);
  s = nullptr;
}

}  // namespace

void init_dist_fonts() {
  dist_font_vdecl = get_vdecl(dist_font_elems);
  dist_font_shader = create_shader("distfont.sh", nullptr);
}

void init_dist_icons() {
  dist_icon_vdecl = get_vdecl(dist_icon_elems);
  dist_icon_shader = create_shader("disticon.sh", nullptr);
}

// The fonts go first, because their batch states were built with the shaders released below. The
// destructors of the two globals later call clear again and find nothing left to free.
void close_dist_fonts() {
  default_font.clear();
  ui_icons.clear();
  release_shader(dist_font_shader);
  release_shader(dist_icon_shader);
}

D3dColor pack_dist_params(float red, float green, float p1, float p4, float scaledSpread) {
  // With p1 = 1 and a scaled spread of 8 the threshold is 0.5 - 0.5 / 8 = 0.4375; p1 = -1 gives
  // 0.5. Small text has a small spread, which could push the value below 0, hence the clamp.
  float a = std::max(0.0f, 0.5f - (p1 + 1) * 0.25f / scaledSpread);
  float b = std::max(0.0f, 0.5f - (p4 + 1) * 0.25f / scaledSpread);
  return vec4_to_color(_mm_setr_ps(red, green, b, a));
}

void start_dist_font_render() {
  float w = float(d3d_wd), h = float(d3d_ht);
  // The y scale is negative because pixel rows count down while clip space points up.
  // set_2d_states fills the same register 16 with y pointing up, so the two kinds of text can't
  // share it.
  const float toClip[4] = {2 / w, -2 / h, -1 - 0.5f / w, 1 + 0.5f / h};
  set_vs_consts(16, toClip, 1);
  set_cull_mode(0);
  set_zenable(false);
  set_zwrite(false);
  set_blend_prealpha();
  set_atest(0);
  set_texture_address(0, 0, 0, 0);
}

// Alpha test, texture addressing and register 16 keep the values that start_dist_font_render gave
// them.
void end_dist_font_render() {
  set_cull_mode(1);
  set_zenable(true);
  set_zwrite(true);
  set_blend_none();
}
