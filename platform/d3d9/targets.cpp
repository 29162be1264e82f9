// Render targets, depth-stencil surface, viewport, scissor and clears. Drawing
// goes into the framebuffer object of the bound surfaces, made the first time
// they are drawn to together and bound lazily before the next draw or clear.
#include "device_state.h"
#include "gl.h"
#include "gl_format.h"

// Records surfaces, viewport and scissor in DeviceState. Viewport and scissor reach GL at once,
// while surface changes raise targetsDirty and wait for bind_draw_targets. That function searches
// targetSets for the same surfaces, makes a set on a miss, and keeps the bound name in drawFbo and
// its completeness in targetsComplete. Clear takes the same path first, because clear_region
// writes to drawFbo by name. Sets store plain surface pointers and match by address, so
// forget_target_sets has to drop them before such an address can be reused.
static bool has_stencil(const IDirect3DSurface9* s) { return s && s->desc.Format == D3DFMT_D24S8; }

static bool same_set(const TargetSet& set, const DeviceState& s) {
  for (int i = 0; i < MAX_TARGETS; ++i)
    if (set.targets[i] != s.targets[i]) return false;
  return set.depth == s.depthStencil;
}

static TargetSet make_target_set(const DeviceState& s) {
  TargetSet set = {{}, s.depthStencil, 0, false};
  glCreateFramebuffers(1, &set.fbo);
  // Entry i must name attachment i for shader output i to reach target i, so a gap stays as
  // GL_NONE: slot 0 bound and slot 1 empty start the list with GL_COLOR_ATTACHMENT0, GL_NONE.
  // Without the list a new framebuffer draws to attachment 0 alone.
  GLenum buffers[MAX_TARGETS];
  for (int i = 0; i < MAX_TARGETS; ++i) {
    IDirect3DSurface9* t = set.targets[i] = s.targets[i];
    if (t) glNamedFramebufferTexture(set.fbo, GL_COLOR_ATTACHMENT0 + i, t->glTexture, t->level);
    buffers[i] = t ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
  }
  glNamedFramebufferDrawBuffers(set.fbo, MAX_TARGETS, buffers);
  // D24S8 goes on the combined point so that stencil tests and clears reach it; a depth-only
  // format there would make the framebuffer incomplete.
  if (IDirect3DSurface9* d = set.depth)
    glNamedFramebufferTexture(set.fbo, has_stencil(d) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                              d->glTexture, d->level);
  set.complete = glCheckNamedFramebufferStatus(set.fbo, GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  return set;
}

bool bind_draw_targets(DeviceState& s) {
  if (!s.targetsDirty) return s.targetsComplete;
  s.targetsDirty = false;
  int found = 0;
  while (found < s.targetSets.size() && !same_set(s.targetSets[found], s)) ++found;
  // A search that ran off the end leaves found at the old size, which is the index the pushed set
  // gets.
  if (found == s.targetSets.size()) s.targetSets.push(make_target_set(s));
  const TargetSet& set = s.targetSets[found];
  if (s.drawFbo != set.fbo) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, set.fbo);
  s.drawFbo = set.fbo;
  s.targetsComplete = set.complete;
  return set.complete;
}

void forget_target_sets(DeviceState& s, const IDirect3DSurface9* surface) {
  // Counts down so that an erase at i disturbs no index still to be visited. A null surface
  // matches every set.
  for (int i = s.targetSets.size() - 1; i >= 0; --i) {
    TargetSet& set = s.targetSets[i];
    bool holds = !surface || set.depth == surface;
    for (IDirect3DSurface9* t : set.targets) holds = holds || t == surface;
    if (!holds) continue;
    // GL falls back to framebuffer 0 when the bound one is deleted, and drawFbo follows it. The
    // dirty flag keeps bind_draw_targets from returning early with the old answer.
    if (set.fbo == s.drawFbo) s.drawFbo = 0, s.targetsDirty = true;
    glDeleteFramebuffers(1, &set.fbo);
    s.targetSets.eraseFast(i, 1);
  }
}

static void full_target_view(DeviceState& s, const IDirect3DSurface9* t) {
  s.viewport = {0, 0, t->desc.Width, t->desc.Height, 0.f, 1.f};
  s.scissor = {0, 0, LONG(t->desc.Width), LONG(t->desc.Height)};
  glViewport(0, 0, GLsizei(t->desc.Width), GLsizei(t->desc.Height));
  glDepthRangef(0.f, 1.f);
  glScissor(0, 0, GLsizei(t->desc.Width), GLsizei(t->desc.Height));
}

void set_default_targets(IDirect3DDevice9Ex* dev) {
  DeviceState& s = *dev->state;
  for (IDirect3DSurface9*& t : s.targets) drop(t);
  // Slot 0 is refilled at once because SetViewport reads targets[0] without a null test;
  // SetRenderTarget refuses null there for the same reason.
  hold(s.targets[0], s.backBuffer);
  drop(s.depthStencil);
  s.targetsDirty = true;
  full_target_view(s, s.backBuffer);
}

HRESULT IDirect3DDevice9Ex::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
  if (index >= MAX_TARGETS || (index == 0 && !surface)) return D3DERR_INVALIDCALL;
  if (surface && !(surface->desc.Usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
  hold(state->targets[index], surface);
  state->targetsDirty = true;
  // A new target 0 resets viewport and scissor, as in Direct3D, so a caller's own viewport has to
  // be set after this call.
  if (index == 0) full_target_view(*state, surface);
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
  if (index >= MAX_TARGETS || !surface) return D3DERR_INVALIDCALL;
  *surface = state->targets[index];
  if (!*surface) return D3DERR_NOTFOUND;
  (*surface)->AddRef();
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::SetDepthStencilSurface(IDirect3DSurface9* surface) {
  if (surface && !(surface->desc.Usage & D3DUSAGE_DEPTHSTENCIL)) return D3DERR_INVALIDCALL;
  hold(state->depthStencil, surface);
  state->targetsDirty = true;
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::GetDepthStencilSurface(IDirect3DSurface9** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = state->depthStencil;
  if (!*surface) return D3DERR_NOTFOUND;
  (*surface)->AddRef();
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::SetViewport(const D3DVIEWPORT9* v) {
  const D3DSURFACE_DESC& d = state->targets[0]->desc;
  // On a 1280-wide target, X 640 with Width 640 passes, as the sum equals the width; Width 641
  // fails and leaves the old viewport in place.
  if (!v || v->Width == 0 || v->Height == 0 || v->X + v->Width > d.Width || v->Y + v->Height > d.Height)
    return D3DERR_INVALIDCALL;
  state->viewport = *v;
  glViewport(GLint(v->X), GLint(v->Y), GLsizei(v->Width), GLsizei(v->Height));
  glDepthRangef(v->MinZ, v->MaxZ);
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::GetViewport(D3DVIEWPORT9* v) {
  if (!v) return D3DERR_INVALIDCALL;
  *v = state->viewport;
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::SetScissorRect(const RECT* r) {
  if (!r || r->left > r->right || r->top > r->bottom) return D3DERR_INVALIDCALL;
  state->scissor = *r;
  glScissor(r->left, r->top, r->right - r->left, r->bottom - r->top);
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::GetScissorRect(RECT* r) {
  if (!r) return D3DERR_INVALIDCALL;
  *r = state->scissor;
  return D3D_OK;
}

static void clear_region(DeviceState& s, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
  // Alpha is the top byte, then red, green and blue: 0x80FF0000 gives 1, 0, 0 with alpha 128/255.
  float rgba[4] = {float((color >> 16) & 255) / 255.f, float((color >> 8) & 255) / 255.f, float(color & 255) / 255.f,
                   float(color >> 24) / 255.f};
  if (flags & D3DCLEAR_TARGET)
    for (int i = 0; i < MAX_TARGETS; ++i)
      if (s.targets[i]) glClearNamedFramebufferfv(s.drawFbo, GL_COLOR, i, rgba);
  GLint st = GLint(stencil & 0xFF);
  if ((flags & D3DCLEAR_ZBUFFER) && (flags & D3DCLEAR_STENCIL))
    glClearNamedFramebufferfi(s.drawFbo, GL_DEPTH_STENCIL, 0, z, st);
  else if (flags & D3DCLEAR_ZBUFFER)
    glClearNamedFramebufferfv(s.drawFbo, GL_DEPTH, 0, &z);
  else if (flags & D3DCLEAR_STENCIL)
    glClearNamedFramebufferiv(s.drawFbo, GL_STENCIL, 0, &st);
}

// Clears the viewport, or the given rectangles within it, on every bound target,
// whatever the write masks and the scissor test say.
HRESULT IDirect3DDevice9Ex::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                                  DWORD stencil) {
  DeviceState& s = *state;
  if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !s.depthStencil) return D3DERR_INVALIDCALL;
  if ((flags & D3DCLEAR_STENCIL) && !has_stencil(s.depthStencil)) return D3DERR_INVALIDCALL;
  if ((count > 0) != (rects != nullptr)) return D3DERR_INVALIDCALL;
  // Pending target changes must be bound first, or the clear would land in the previous surfaces.
  bind_draw_targets(s);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  // GL clears ignore the viewport, so the scissor box is what confines them to a rectangle.
  glEnable(GL_SCISSOR_TEST);
  const D3DVIEWPORT9& v = s.viewport;
  D3DRECT whole = {LONG(v.X), LONG(v.Y), LONG(v.X + v.Width), LONG(v.Y + v.Height)};
  for (DWORD i = 0; i < (count ? count : 1); ++i) {
    const D3DRECT& r = count ? rects[i] : whole;
    // Intersects with the viewport: {600, 400, 700, 500} in a 640x480 view at the origin becomes
    // {600, 400, 640, 480}. A rectangle wholly outside ends with x1 >= x2 or y1 >= y2 and is
    // skipped.
    LONG x1 = r.x1 > whole.x1 ? r.x1 : whole.x1, y1 = r.y1 > whole.y1 ? r.y1 : whole.y1;
    LONG x2 = r.x2 < whole.x2 ? r.x2 : whole.x2, y2 = r.y2 < whole.y2 ? r.y2 : whole.y2;
    if (x1 >= x2 || y1 >= y2) continue;
    glScissor(x1, y1, x2 - x1, y2 - y1);
    clear_region(s, flags, color, z, stencil);
  }
  apply_render_states(s);
  return D3D_OK;
}
