// Render, sampler and texture-stage states. Each Set* stores the Direct3D value
// (Get* answers from it) and rebuilds the GL state of its group at once. The
// alpha test has no GL state: the draw passes it to the pixel shader.
#include <cstring>

#include "device_state.h"
#include "gl.h"

namespace {

// The table is indexed by the D3DBLEND value, which starts at 1, so entry 0 is a filler:
// D3DBLEND_SRCALPHA is 5 and gives GL_SRC_ALPHA. Values past the end fall back to GL_ONE.
GLenum gl_blend_factor(DWORD b) {
  static const GLenum factors[] = {GL_ZERO, GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
                                   GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR,
                                   GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE, GL_SRC_ALPHA,
                                   GL_ONE_MINUS_SRC_ALPHA, GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR};
  return b < sizeof factors / sizeof factors[0] ? factors[b] : GL_ONE;
}

// Indexed by D3DBLENDOP, again with a filler at 0. That filler and the fallback both mean plain
// addition.
GLenum gl_blend_op(DWORD op) {
  static const GLenum ops[] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
  return op < 6 ? ops[op] : GL_FUNC_ADD;
}

// D3DCMP_NEVER..D3DCMP_ALWAYS run in the same order as GL_NEVER..GL_ALWAYS.
GLenum gl_compare(DWORD f) { return f >= D3DCMP_NEVER && f <= D3DCMP_ALWAYS ? GL_NEVER + (f - 1) : GL_ALWAYS; }

// Indexed by D3DSTENCILOP, which starts at 1. An unknown operation leaves the stencil value alone.
GLenum gl_stencil_op(DWORD op) {
  static const GLenum ops[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP,
                               GL_DECR_WRAP};
  return op < 9 ? ops[op] : GL_KEEP;
}

// Direct3D passes float states as their bit pattern in a DWORD: 0x3F800000 is 1.0. A numeric cast
// would give 1065353216 instead, and memcpy avoids an aliasing violation.
float float_bits(DWORD v) {
  float f;
  memcpy(&f, &v, 4);
  return f;
}

// While blending is off the factors are not sent to GL. That loses nothing, because turning it on
// runs this function again and sends the whole group from the stored values.
void apply_blend(const DWORD* rs) {
  if (!rs[D3DRS_ALPHABLENDENABLE]) {
    glDisable(GL_BLEND);
    return;
  }
  glEnable(GL_BLEND);
  // Without separate alpha blending the alpha channel follows the colour factors and operation,
  // and the stored *ALPHA states wait unused.
  bool separate = rs[D3DRS_SEPARATEALPHABLENDENABLE];
  DWORD srcA = separate ? rs[D3DRS_SRCBLENDALPHA] : rs[D3DRS_SRCBLEND];
  DWORD dstA = separate ? rs[D3DRS_DESTBLENDALPHA] : rs[D3DRS_DESTBLEND];
  DWORD opA = separate ? rs[D3DRS_BLENDOPALPHA] : rs[D3DRS_BLENDOP];
  glBlendFuncSeparate(gl_blend_factor(rs[D3DRS_SRCBLEND]), gl_blend_factor(rs[D3DRS_DESTBLEND]),
                      gl_blend_factor(srcA), gl_blend_factor(dstA));
  glBlendEquationSeparate(gl_blend_op(rs[D3DRS_BLENDOP]), gl_blend_op(opA));
  // D3DCOLOR is packed as ARGB while GL takes RGBA. 0x80FF0000 gives red 1, green and blue 0, and
  // alpha 128 / 255, about 0.5.
  D3DCOLOR c = rs[D3DRS_BLENDFACTOR];
  glBlendColor(float((c >> 16) & 255) / 255.f, float((c >> 8) & 255) / 255.f, float(c & 255) / 255.f,
               float(c >> 24) / 255.f);
}

void apply_depth(const DWORD* rs) {
  // Any nonzero value enables the test, so D3DZB_USEW behaves like D3DZB_TRUE.
  if (rs[D3DRS_ZENABLE]) glEnable(GL_DEPTH_TEST);
  else glDisable(GL_DEPTH_TEST);
  // In GL this mask also governs depth clears, as the stencil and colour masks do for theirs.
  glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
  glDepthFunc(gl_compare(rs[D3DRS_ZFUNC]));
  float bias = float_bits(rs[D3DRS_DEPTHBIAS]), slope = float_bits(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
  // The offset is enabled if either term is nonzero, since each works without the other.
  // GL_POLYGON_OFFSET_FILL affects filled polygons only, not the line and point fill modes. A bias
  // of 0.0001 becomes about 1678 units below, as 16777216 is 2^24.
  if (bias != 0 || slope != 0) glEnable(GL_POLYGON_OFFSET_FILL);
  else glDisable(GL_POLYGON_OFFSET_FILL);
  // Direct3D's bias is in depth units; GL's in steps of a 24-bit buffer.
  glPolygonOffset(slope, bias * 16777216.f);
}

void apply_stencil(const DWORD* rs) {
  if (rs[D3DRS_STENCILENABLE]) glEnable(GL_STENCIL_TEST);
  else glDisable(GL_STENCIL_TEST);
  // The function, reference and read mask travel in one GL call, so a change to any of them has to
  // send all three. These calls set front and back faces alike.
  glStencilFunc(gl_compare(rs[D3DRS_STENCILFUNC]), GLint(rs[D3DRS_STENCILREF]), rs[D3DRS_STENCILMASK]);
  glStencilOp(gl_stencil_op(rs[D3DRS_STENCILFAIL]), gl_stencil_op(rs[D3DRS_STENCILZFAIL]),
              gl_stencil_op(rs[D3DRS_STENCILPASS]));
  glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
}

// The vertex shaders turn y over, so Direct3D's clockwise triangles (as seen on
// screen) reach GL counter-clockwise.
void apply_raster(const DWORD* rs) {
  DWORD cull = rs[D3DRS_CULLMODE];
  if (cull == D3DCULL_NONE) glDisable(GL_CULL_FACE);
  else glEnable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
  // With GL_CCW as front, Direct3D's clockwise triangles are front faces. D3DCULL_CW therefore
  // removes GL_FRONT, and D3DCULL_CCW, the default, removes GL_BACK. For D3DCULL_NONE the value is
  // set but has no effect while culling is disabled.
  glCullFace(cull == D3DCULL_CW ? GL_FRONT : GL_BACK);
  DWORD fill = rs[D3DRS_FILLMODE];
  glPolygonMode(GL_FRONT_AND_BACK, fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
  if (rs[D3DRS_SCISSORTESTENABLE]) glEnable(GL_SCISSOR_TEST);
  else glDisable(GL_SCISSOR_TEST);
}

void apply_color_masks(const DWORD* rs) {
  // Gathered in an array because the four states are not indexed as a run here; the position is
  // the GL draw buffer number.
  const DWORD masks[] = {rs[D3DRS_COLORWRITEENABLE], rs[D3DRS_COLORWRITEENABLE1], rs[D3DRS_COLORWRITEENABLE2],
                         rs[D3DRS_COLORWRITEENABLE3]};
  // Bits 0 to 3 are red, green, blue and alpha, in the order of GL's arguments. A mask of 0x7
  // writes colour and leaves alpha alone.
  for (GLuint i = 0; i < 4; ++i)
    glColorMaski(i, masks[i] & 1, (masks[i] >> 1) & 1, (masks[i] >> 2) & 1, (masks[i] >> 3) & 1);
}

// Expects the new value to be in rs already, because each group is rebuilt from the whole array. A
// state that feeds GL must be listed here as well as read in its apply function, or a change to it
// would not show until the next apply_render_states().
void apply_render_state(const DWORD* rs, DWORD state) {
  switch (state) {
    case D3DRS_ALPHABLENDENABLE: case D3DRS_SRCBLEND: case D3DRS_DESTBLEND: case D3DRS_BLENDOP:
    case D3DRS_SEPARATEALPHABLENDENABLE: case D3DRS_SRCBLENDALPHA: case D3DRS_DESTBLENDALPHA:
    case D3DRS_BLENDOPALPHA: case D3DRS_BLENDFACTOR:
      apply_blend(rs);
      break;
    case D3DRS_ZENABLE: case D3DRS_ZWRITEENABLE: case D3DRS_ZFUNC: case D3DRS_DEPTHBIAS:
    case D3DRS_SLOPESCALEDEPTHBIAS:
      apply_depth(rs);
      break;
    case D3DRS_STENCILENABLE: case D3DRS_STENCILFAIL: case D3DRS_STENCILZFAIL: case D3DRS_STENCILPASS:
    case D3DRS_STENCILFUNC: case D3DRS_STENCILREF: case D3DRS_STENCILMASK: case D3DRS_STENCILWRITEMASK:
      apply_stencil(rs);
      break;
    case D3DRS_CULLMODE: case D3DRS_FILLMODE: case D3DRS_SCISSORTESTENABLE:
      apply_raster(rs);
      break;
    case D3DRS_COLORWRITEENABLE: case D3DRS_COLORWRITEENABLE1: case D3DRS_COLORWRITEENABLE2:
    case D3DRS_COLORWRITEENABLE3:
      apply_color_masks(rs);
      break;
    // The remaining states, such as D3DRS_ALPHAFUNC and D3DRS_LIGHTING, are stored without a GL
    // call.
    default:
      break;
  }
}

// Values without a case, 0 included, wrap, which is also the default set by reset_states().
GLenum gl_address(DWORD a) {
  switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case 5: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
  }
}

// GL packs the filter within a level and the filter between levels into one enum. D3DTEXF_NONE for
// mipF picks a mode that ignores the mipmaps. Filters above D3DTEXF_LINEAR, such as anisotropic,
// count as linear.
GLenum gl_min_filter(DWORD minF, DWORD mipF) {
  bool linear = minF >= D3DTEXF_LINEAR;
  if (mipF == D3DTEXF_NONE) return linear ? GL_LINEAR : GL_NEAREST;
  if (mipF == D3DTEXF_POINT) return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

// Sends the whole group even if one value changed. Sampler objects keep these settings apart from
// the texture, so the same texture can be bound to two units with different filters.
void apply_sampler(GLuint sampler, const DWORD* ss) {
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(gl_address(ss[D3DSAMP_ADDRESSU])));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(gl_address(ss[D3DSAMP_ADDRESSV])));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(gl_address(ss[D3DSAMP_ADDRESSW])));
  // The same ARGB to RGBA reordering as for the blend factor.
  D3DCOLOR c = ss[D3DSAMP_BORDERCOLOR];
  float border[4] = {float((c >> 16) & 255) / 255.f, float((c >> 8) & 255) / 255.f, float(c & 255) / 255.f,
                     float(c >> 24) / 255.f};
  glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, ss[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                      GLint(gl_min_filter(ss[D3DSAMP_MINFILTER], ss[D3DSAMP_MIPFILTER])));
  glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, float_bits(ss[D3DSAMP_MIPMAPLODBIAS]));
  // D3DSAMP_MAXMIPLEVEL names the largest level that may be used, and level 0 is the largest of
  // all, so it is a lower limit for GL's level of detail. A value of 2 keeps levels 0 and 1 from
  // being sampled.
  glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, float(ss[D3DSAMP_MAXMIPLEVEL]));
}

// GL texture unit of a Direct3D sampler number, or -1.
int sampler_unit(DWORD sampler) {
  // Pixel samplers map to themselves. The vertex samplers have numbers far above and are moved to
  // just behind the pixel units, so D3DVERTEXTEXTURESAMPLER2 becomes PIXEL_SAMPLERS + 2, matching
  // the bindings that mapSamplers() writes into the shaders.
  if (sampler < PIXEL_SAMPLERS) return int(sampler);
  if (sampler >= D3DVERTEXTEXTURESAMPLER0 && sampler <= D3DVERTEXTEXTURESAMPLER3)
    return PIXEL_SAMPLERS + int(sampler - D3DVERTEXTEXTURESAMPLER0);
  return -1;
}

// Packs the sparse transform numbers into slots 0..10: view, projection, world, then the eight
// texture matrices, so D3DTS_TEXTURE0 + 2 is slot 5. Other transforms, such as further world
// matrices, give -1 and are refused by the callers.
int transform_slot(DWORD t) {
  if (t == D3DTS_VIEW) return 0;
  if (t == D3DTS_PROJECTION) return 1;
  if (t == D3DTS_WORLD) return 2;
  if (t >= D3DTS_TEXTURE0 && t < D3DTS_TEXTURE0 + 8) return 3 + int(t - D3DTS_TEXTURE0);
  return -1;
}


struct StateDefault {
  D3DRENDERSTATETYPE state;
  DWORD value;
};

// Lists only states whose default is not 0, because reset_states() clears the array first.
// D3DRS_ZENABLE is absent since its default depends on the device's depth buffer.
const StateDefault render_defaults[] = {
    {D3DRS_FILLMODE, D3DFILL_SOLID}, {D3DRS_ZWRITEENABLE, TRUE}, {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO}, {D3DRS_CULLMODE, D3DCULL_CCW}, {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS}, {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP}, {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP}, {D3DRS_STENCILFUNC, D3DCMP_ALWAYS}, {D3DRS_STENCILMASK, 0xFFFFFFFF},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFF}, {D3DRS_LIGHTING, TRUE}, {D3DRS_COLORWRITEENABLE, 0xF},
    {D3DRS_COLORWRITEENABLE1, 0xF}, {D3DRS_COLORWRITEENABLE2, 0xF}, {D3DRS_COLORWRITEENABLE3, 0xF},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD}, {D3DRS_BLENDFACTOR, 0xFFFFFFFF}, {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE},
    {D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO}, {D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD},
};

// Ordered by D3DSAMPLERSTATETYPE, which starts at 1, so the first entry is a filler: entries 1 to
// 3 are the address modes, 5 to 7 the mag, min and mip filters, and the 1 is the maximum
// anisotropy. A change of order would silently give states each other's defaults.
const DWORD sampler_defaults[D3D_SAMPLER_STATE_COUNT] = {
    0, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, 0, D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE, 0, 0, 1,
    0, 0, 0};

}  // namespace

// Sends every render-state group to GL again from the stored values, along with the scissor
// rectangle.
void apply_render_states(const DeviceState& s) {
  apply_blend(s.renderStates);
  apply_depth(s.renderStates);
  apply_stencil(s.renderStates);
  apply_raster(s.renderStates);
  apply_color_masks(s.renderStates);
  const RECT& r = s.scissor;
  // GL counts scissor rows from row 0 of the target. That row is Direct3D's top row here, so top
  // goes in without a flip. A rectangle from (10, 20) to (110, 70) gives origin 10, 20 and size
  // 100 x 50.
  glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void reset_states(DeviceState& s, bool autoDepth) {
  // The clear must come before the defaults, which cover only the nonzero states.
  memset(s.renderStates, 0, sizeof s.renderStates);
  for (const StateDefault& d : render_defaults) s.renderStates[d.state] = d.value;
  s.renderStates[D3DRS_ZENABLE] = autoDepth ? D3DZB_TRUE : D3DZB_FALSE;
  // The arrays are filled before GL is updated, because the apply functions read nothing else.
  // s.scissor is not reset here, so it has to be valid before the call.
  apply_render_states(s);
  for (int i = 0; i < SAMPLER_UNITS; ++i) {
    memcpy(s.samplerStates[i], sampler_defaults, sizeof sampler_defaults);
    // Needs the GL sampler objects to exist already; this only sets their parameters.
    apply_sampler(s.glSamplers[i], s.samplerStates[i]);
  }
  memset(s.stageStates, 0, sizeof s.stageStates);
  for (D3DMATRIX& m : s.transforms) m = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

HRESULT IDirect3DDevice9Ex::SetRenderState(D3DRENDERSTATETYPE rs, DWORD value) {
  // The state number is used directly as an array index, so this check guards the array.
  if (rs >= D3D_RENDER_STATE_COUNT) return D3DERR_INVALIDCALL;
  // Stored first, because apply_render_state() reads the new value from the array.
  state->renderStates[rs] = value;
  apply_render_state(state->renderStates, rs);
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::GetRenderState(D3DRENDERSTATETYPE rs, DWORD* value) {
  if (rs >= D3D_RENDER_STATE_COUNT || !value) return D3DERR_INVALIDCALL;
  *value = state->renderStates[rs];
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  int unit = sampler_unit(sampler);
  // Type 0 is refused because the enum starts at 1 and that slot is a filler.
  if (unit < 0 || type == 0 || type >= D3D_SAMPLER_STATE_COUNT) return D3DERR_INVALIDCALL;
  state->samplerStates[unit][type] = value;
  apply_sampler(state->glSamplers[unit], state->samplerStates[unit]);
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  int unit = sampler_unit(sampler);
  if (unit < 0 || type == 0 || type >= D3D_SAMPLER_STATE_COUNT || !value) return D3DERR_INVALIDCALL;
  *value = state->samplerStates[unit][type];
  return D3D_OK;
}

// Stored only: with shaders bound, texture-stage states have no effect.
HRESULT IDirect3DDevice9Ex::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  if (stage >= 8 || type == 0 || type >= D3D_STAGE_STATE_COUNT) return D3DERR_INVALIDCALL;
  state->stageStates[stage][type] = value;
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::SetTransform(D3DTRANSFORMSTATETYPE t, const D3DMATRIX* m) {
  int slot = transform_slot(t);
  if (slot < 0 || !m) return D3DERR_INVALIDCALL;
  state->transforms[slot] = *m;
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::GetTransform(D3DTRANSFORMSTATETYPE t, D3DMATRIX* m) {
  int slot = transform_slot(t);
  if (slot < 0 || !m) return D3DERR_INVALIDCALL;
  *m = state->transforms[slot];
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) {
  int unit = sampler_unit(sampler);
  if (unit < 0) return D3DERR_INVALIDCALL;
  auto* t = static_cast<IDirect3DTexture9*>(texture);
  // A texture without a GL object cannot be bound. It is refused before anything changes, so the
  // previous texture stays both stored and bound.
  if (t && !t->glTexture) return D3DERR_INVALIDCALL;
  hold(state->textures[unit], texture);
  // Name 0 unbinds the unit, which is how a null texture clears a sampler.
  glBindTextureUnit(GLuint(unit), t ? t->glTexture : 0);
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::GetTexture(DWORD sampler, IDirect3DBaseTexture9** texture) {
  int unit = sampler_unit(sampler);
  if (unit < 0 || !texture) return D3DERR_INVALIDCALL;
  *texture = state->textures[unit];
  // The caller gets a reference of its own and has to release it. An empty sampler succeeds with a
  // null pointer.
  if (*texture) (*texture)->AddRef();
  return D3D_OK;
}
