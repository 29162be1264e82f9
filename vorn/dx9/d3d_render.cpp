// Render-state helpers, draw calls and texture transfers over the one device.
// Failed state calls are ignored: a state the device refuses simply stays.
#include "d3d_render.h"

#include <cmath>

#include "d3d_device.h"
#include "d3d_shaders.h"
#include "misc/qy_fatal.h"

static void rs(D3DRENDERSTATETYPE state, DWORD value) { d3d->SetRenderState(state, value); }

// Every blend mode but none: source and destination factors and the operation.
struct BlendMode {
  DWORD src, dst, op;
};

// The separate-alpha switch is written every time, so that whichever mode follows set_blend_oit
// turns it off again.
static void set_blend(const BlendMode& m, bool separateAlpha) {
  rs(D3DRS_ALPHABLENDENABLE, TRUE);
  rs(D3DRS_SRCBLEND, m.src);
  rs(D3DRS_DESTBLEND, m.dst);
  rs(D3DRS_BLENDOP, m.op);
  rs(D3DRS_SEPARATEALPHABLENDENABLE, separateAlpha);
}

void set_blend_alpha() { set_blend({D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD}, false); }
// The source colour must already be multiplied by its alpha, as only the destination is scaled
// here.
void set_blend_prealpha() { set_blend({D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD}, false); }
void set_blend_additive() { set_blend({D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD}, false); }
// Gives src + dst * (1 - src): 0.5 over 0.5 makes 0.75, so bright layers approach 1 without
// passing it.
void set_blend_smooth_add() { set_blend({D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR, D3DBLENDOP_ADD}, false); }
void set_blend_multiply() { set_blend({D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD}, false); }
// Both terms are src * dst, so the sum is twice the product and a source of 0.5 leaves the target
// unchanged.
void set_blend_multiply_2x() { set_blend({D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD}, false); }
void set_blend_max() { set_blend({D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MAX}, false); }
void set_blend_min() { set_blend({D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MIN}, false); }

// Colours add up while the target's alpha is multiplied by 1 - source alpha. From a target alpha
// of 1, layers of 0.5 and 0.2 leave 0.5 and then 0.4, the same in either order. The alpha factors
// take effect only because set_blend turned separate alpha on.
void set_blend_oit() {
  set_blend({D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD}, true);
  rs(D3DRS_SRCBLENDALPHA, D3DBLEND_ZERO);
  rs(D3DRS_DESTBLENDALPHA, D3DBLEND_INVSRCALPHA);
}

void set_blend_none() { rs(D3DRS_ALPHABLENDENABLE, FALSE); }

// Keeps pixels whose alpha is at least ref on the 0 to 255 scale: with 128, alpha 127 is dropped.
// Below 1 the test is switched off.
void set_atest(int ref) {
  if (ref < 1) {
    rs(D3DRS_ALPHATESTENABLE, FALSE);
    return;
  }
  rs(D3DRS_ALPHATESTENABLE, TRUE);
  rs(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  rs(D3DRS_ALPHAREF, DWORD(ref));
}

void set_color_write_mask(int mask) { rs(D3DRS_COLORWRITEENABLE, DWORD(mask)); }

// Positive culls counter-clockwise triangles, negative clockwise ones, 0 none. render_d3d starts
// each frame with 1.
void set_cull_mode(int mode) { rs(D3DRS_CULLMODE, mode == 0 ? D3DCULL_NONE : mode > 0 ? D3DCULL_CCW : D3DCULL_CW); }

void set_zenable(bool on) { rs(D3DRS_ZENABLE, on); }
void set_zwrite(bool on) { rs(D3DRS_ZWRITEENABLE, on); }
void set_wireframe(bool on) { rs(D3DRS_FILLMODE, on ? D3DFILL_WIREFRAME : D3DFILL_SOLID); }

// Compares ref & mask with stencil & mask; func is a D3DCMPFUNC value passed straight on. A mask
// of 0 disables the stencil altogether, including the writes chosen by set_stencil_replace_bits.
void set_stencil_test(int mask, int ref, int func) {
  if (mask == 0) {
    rs(D3DRS_STENCILENABLE, FALSE);
    return;
  }
  rs(D3DRS_STENCILENABLE, TRUE);
  rs(D3DRS_STENCILMASK, DWORD(mask));
  rs(D3DRS_STENCILREF, DWORD(ref));
  rs(D3DRS_STENCILFUNC, DWORD(func));
}

// Where the stencil and depth tests pass, writes the ref of set_stencil_test, but only in these
// bits: ref 3 with bits 1 changes just the lowest bit.
void set_stencil_replace_bits(int bits) {
  rs(D3DRS_STENCILWRITEMASK, DWORD(bits));
  rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
  rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
  rs(D3DRS_STENCILPASS, bits ? D3DSTENCILOP_REPLACE : D3DSTENCILOP_KEEP);
}

void set_scissor(int left, int top, int right, int bottom) {
  rs(D3DRS_SCISSORTESTENABLE, TRUE);
  RECT r = {left, top, right, bottom};
  d3d->SetScissorRect(&r);
}

void disable_scissor() { rs(D3DRS_SCISSORTESTENABLE, FALSE); }

void set_texture(int stage, Texture* t) { d3d->SetTexture(DWORD(stage), t ? t->tex : nullptr); }

static DWORD address_mode(int code) {
  return code == 0 ? D3DTADDRESS_WRAP : code == 2 ? D3DTADDRESS_BORDER : D3DTADDRESS_CLAMP;
}

// A negative v repeats u, and a negative w repeats v after that has been resolved, so the order
// matters: (0, -1, -1) wraps on all three axes.
void set_texture_address(int stage, int u, int v, int w) {
  if (v < 0) v = u;
  if (w < 0) w = v;
  d3d->SetSamplerState(DWORD(stage), D3DSAMP_ADDRESSU, address_mode(u));
  d3d->SetSamplerState(DWORD(stage), D3DSAMP_ADDRESSV, address_mode(v));
  d3d->SetSamplerState(DWORD(stage), D3DSAMP_ADDRESSW, address_mode(w));
}

void set_texture_filter(int stage, bool linear) {
  DWORD f = linear ? D3DTEXF_LINEAR : D3DTEXF_POINT;
  d3d->SetSamplerState(DWORD(stage), D3DSAMP_MAGFILTER, f);
  d3d->SetSamplerState(DWORD(stage), D3DSAMP_MINFILTER, f);
  d3d->SetSamplerState(DWORD(stage), D3DSAMP_MIPFILTER, f);
}

// With no mip filter only the top level is sampled, even if the texture has more.
void set_texture_filter_top_level(int stage) {
  d3d->SetSamplerState(DWORD(stage), D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  d3d->SetSamplerState(DWORD(stage), D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  d3d->SetSamplerState(DWORD(stage), D3DSAMP_MIPFILTER, D3DTEXF_NONE);
}

void set_shader(Shader* s) {
  d3d->SetVertexShader(s ? s->vs : nullptr);
  d3d->SetPixelShader(s ? s->ps : nullptr);
}

// count is in registers of four floats, so data must hold 4 * count values.
void set_vs_consts(int startRegister, const float* data, int count) {
  d3d->SetVertexShaderConstantF(UINT(startRegister), data, UINT(count));
}

void set_ps_consts(int startRegister, const float* data, int count) {
  d3d->SetPixelShaderConstantF(UINT(startRegister), data, UINT(count));
}

// D3DMATRIX promises only float alignment, hence the unaligned stores. Rows stay rows; nothing is
// transposed.
static D3DMATRIX to_d3d(const Matrix44& tm) {
  D3DMATRIX m;
  for (int i = 0; i < 4; i++) _mm_storeu_ps(m.m[i], tm.r[i]);
  return m;
}

static Matrix44 from_d3d(const D3DMATRIX& m) {
  return Matrix44(_mm_loadu_ps(m.m[0]), _mm_loadu_ps(m.m[1]), _mm_loadu_ps(m.m[2]), _mm_loadu_ps(m.m[3]));
}

void set_view_tm(const Matrix44& tm) {
  D3DMATRIX m = to_d3d(tm);
  d3d->SetTransform(D3DTS_VIEW, &m);
}

void set_proj_tm(const Matrix44& tm) {
  D3DMATRIX m = to_d3d(tm);
  d3d->SetTransform(D3DTS_PROJECTION, &m);
}

// Left-handed projection for row vectors, with fovY in radians and depth from 0 to 1. With zNear 1
// and zFar 101, q is 1.01: z = 1 gives 1.01 - 1.01 = 0, and z = 101 gives 101, divided by w = 101
// to 1. zNear and zFar must differ and aspect must not be 0.
void set_proj_tm(float fovY, float aspect, float zNear, float zFar) {
  float ys = 1.0f / tanf(fovY * 0.5f), xs = ys / aspect, q = zFar / (zFar - zNear);
  set_proj_tm(Matrix44(make_vec4(xs, 0, 0, 0), make_vec4(0, ys, 0, 0), make_vec4(0, 0, q, 1),
                       make_vec4(0, 0, -q * zNear, 0)));
}

// Reads both matrices back from the device, so it reflects the last set_view_tm and set_proj_tm.
// This relies on the device not being created as a pure device, which refuses such reads.
void get_glob_tm(Matrix44& out) {
  D3DMATRIX view, proj;
  d3d->GetTransform(D3DTS_VIEW, &view);
  d3d->GetTransform(D3DTS_PROJECTION, &proj);
  out = from_d3d(view) * from_d3d(proj);
}

// Level 0 of a texture record, with a reference; null for none.
static IDirect3DSurface9* level0(Texture* t) {
  IDirect3DSurface9* s = nullptr;
  if (t && t->tex && FAILED(t->tex->GetSurfaceLevel(0, &s))) s = nullptr;
  return s;
}

// The device takes its own reference, so ours is dropped at once. Depth changes only with slot 0.
// The scene depth surface has the back buffer's size, and Direct3D 9 needs depth at least as large
// as the target, so a larger texture must pass withDepth false.
void set_render_target(Texture* t, int slot, bool withDepth) {
  IDirect3DSurface9* s = level0(t);
  d3d->SetRenderTarget(DWORD(slot), s);
  if (s) s->Release();
  if (slot == 0) d3d->SetDepthStencilSurface(withDepth ? scene_depth_surface : nullptr);
}

// Fetched on each call and released straight away: a reference kept to the back buffer would make
// a reset fail.
void set_back_buffer_target() {
  IDirect3DSurface9* bb = nullptr;
  if (FAILED(d3d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb))) return;
  d3d->SetRenderTarget(0, bb);
  bb->Release();
  d3d->SetDepthStencilSurface(nullptr);
}

bool copy_back_buffer_to_texture(Texture* t) {
  IDirect3DSurface9* dst = level0(t);
  if (!dst) return false;
  IDirect3DSurface9* bb = nullptr;
  bool ok = SUCCEEDED(d3d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb));
  if (ok) {
    d3d->StretchRect(bb, nullptr, dst, nullptr, D3DTEXF_POINT);
    bb->Release();
  }
  dst->Release();
  return ok;
}

void set_viewport(int x, int y, int width, int height) {
  D3DVIEWPORT9 v = {DWORD(x), DWORD(y), DWORD(width), DWORD(height), 0.0f, 1.0f};
  d3d->SetViewport(&v);
}

// Needs a depth surface to be bound, as Direct3D refuses a depth clear without one; after
// set_back_buffer_target, which unbinds it, clear_view_color is the one to use.
void clear_view(D3dColor color) {
  d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, color, 1.0f, 0);
}

void clear_view_color(D3dColor color) { d3d->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0); }

void clear_view_z() { d3d->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0); }

void draw_prim(D3DPRIMITIVETYPE type, int startVertex, int primCount) {
  if (primCount < 1) return;
  HRESULT hr = d3d->DrawPrimitive(type, UINT(startVertex), UINT(primCount));
  if (FAILED(hr)) debug("draw_prim failed (code 0x%08X)", unsigned(hr));
}

// minIndex and numVertices describe the vertex range used, counted from baseVertex; startIndex is
// a position in the index buffer.
void draw_indexed(D3DPRIMITIVETYPE type, int baseVertex, int minIndex, int numVertices, int startIndex,
                  int primCount) {
  if (primCount < 1) return;
  HRESULT hr = d3d->DrawIndexedPrimitive(type, baseVertex, UINT(minIndex), UINT(numVertices), UINT(startIndex),
                                         UINT(primCount));
  if (FAILED(hr)) debug("draw_indexed failed (code 0x%08X)", unsigned(hr));
}

// Covers the viewport with a two-triangle strip already in clip space, so the bound vertex shader
// should pass positions through. SetFVF replaces the current vertex declaration, and
// DrawPrimitiveUP clears stream 0, so both must be set again before the next buffered draw.
void draw_postfx() {
  static const float quad[4][3] = {{-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}, {1, 1, 0}};
  d3d->SetFVF(D3DFVF_XYZ);
  d3d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 12);
}

// The one system-memory surface of reads and uploads.
static IDirect3DSurface9* transfer_surface;

static void release_transfer_surface() {
  if (transfer_surface) transfer_surface->Release();
  transfer_surface = nullptr;
}

// Creates the transfer surface for level 0 of t and optionally copies the
// target into it; then locks it.
static void* lock_transfer_surface(Texture* t, int& pitch, bool readTarget) {
  D3DSURFACE_DESC desc;
  // A surface still present means a transfer is open: a second one gets null until the matching
  // end call has released the first.
  if (transfer_surface || !t || !t->tex || FAILED(t->tex->GetLevelDesc(0, &desc))) return nullptr;
  if (FAILED(d3d->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                              &transfer_surface, nullptr)))
    return nullptr;
  IDirect3DSurface9* s = level0(t);
  bool ok = !readTarget || (s && SUCCEEDED(d3d->GetRenderTargetData(s, transfer_surface)));
  if (s) s->Release();
  D3DLOCKED_RECT lr;
  if (!ok || FAILED(transfer_surface->LockRect(&lr, nullptr, readTarget ? DWORD(D3DLOCK_READONLY) : 0))) {
    release_transfer_surface();
    return nullptr;
  }
  pitch = lr.Pitch;
  return lr.pBits;
}

void* read_render_target(Texture* t, int& pitch) { return lock_transfer_surface(t, pitch, true); }

void* begin_texture_upload(Texture* t, int& pitch) { return lock_transfer_surface(t, pitch, false); }

bool end_read_render_target(Texture* t) {
  if (!t || !transfer_surface) return false;
  bool ok = SUCCEEDED(transfer_surface->UnlockRect());
  release_transfer_surface();
  return ok;
}

// The surface must be unlocked before UpdateSurface can read it, and is released even on failure
// so that the next transfer can begin. After its release dst serves only as a flag that level 0
// was found.
bool end_texture_upload(Texture* t) {
  if (!transfer_surface) return false;
  bool ok = SUCCEEDED(transfer_surface->UnlockRect());
  IDirect3DSurface9* dst = level0(t);
  if (ok && dst) {
    HRESULT hr = d3d->UpdateSurface(transfer_surface, nullptr, dst, nullptr);
    if (FAILED(hr)) debug("UpdateSurface failed, code 0x%08X", unsigned(hr));
    ok = SUCCEEDED(hr);
  }
  if (dst) dst->Release();
  release_transfer_surface();
  return ok && dst;
}

// Sizes may differ, in which case the image is scaled with point sampling. StretchRect requires
// the destination texture to be a render target.
void copy_texture(Texture* from, Texture* to) {
  IDirect3DTexture9* fromTex = get_d3d_texture(from);
  IDirect3DTexture9* toTex = get_d3d_texture(to);
  ASSERT(fromTex);
  ASSERT(toTex);
  IDirect3DSurface9 *src = level0(from), *dst = level0(to);
  if (src && dst) d3d->StretchRect(src, nullptr, dst, nullptr, D3DTEXF_POINT);
  if (src) src->Release();
  if (dst) dst->Release();
}

void set_scene_target() {
  d3d->SetRenderTarget(0, scene_color_surface);
  d3d->SetDepthStencilSurface(scene_depth_surface);
}

void copy_scene_to_texture(Texture* rec) {
  IDirect3DTexture9* t = get_d3d_texture(rec);
  ASSERT(t);
  IDirect3DSurface9* dst = level0(rec);
  if (dst) {
    d3d->StretchRect(scene_color_surface, nullptr, dst, nullptr, D3DTEXF_POINT);
    dst->Release();
  }
}
