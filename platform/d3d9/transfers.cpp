// Copies between surfaces: uploads from system memory (UpdateSurface,
// UpdateTexture), read-back into system memory (GetRenderTargetData) and GPU
// copies with scaling (StretchRect).
#include <cstring>

#include "device_state.h"
#include "gl.h"
#include "gl_format.h"
#include "surface_io.h"

// Each surface copy checks both ends before any texel moves, and a nonzero glTexture is what tells
// a GPU surface from a memory one. rect_in accepts only nonempty rectangles inside the given size,
// and whole stands in for a null rectangle. Memory copies go through upload_surface and
// read_surface, and UpdateTexture is one UpdateSurface per level. StretchRect borrows the device's
// readFbo and writeFbo, attaches both surfaces for a single blit and detaches them again.
static bool rect_in(const RECT& r, UINT w, UINT h) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && UINT(r.right) <= w &&
         UINT(r.bottom) <= h;
}

static RECT whole(const IDirect3DSurface9* s) { return {0, 0, LONG(s->desc.Width), LONG(s->desc.Height)}; }

HRESULT IDirect3DDevice9Ex::UpdateSurface(IDirect3DSurface9* src, const RECT* srcRect, IDirect3DSurface9* dst,
                                          const POINT* dstPoint) {
  if (!src || !dst || src->glTexture || !dst->glTexture || src->desc.Format != dst->desc.Format)
    return D3DERR_INVALIDCALL;
  RECT r = srcRect ? *srcRect : whole(src);
  POINT p = dstPoint ? *dstPoint : POINT{0, 0};
  int w = r.right - r.left, h = r.bottom - r.top;
  if (!rect_in(r, src->desc.Width, src->desc.Height) || p.x < 0 || p.y < 0 ||
      !rect_in({p.x, p.y, p.x + w, p.y + h}, dst->desc.Width, dst->desc.Height))
    return D3DERR_INVALIDCALL;
  const GlFormat* f = find_gl_format(src->desc.Format);
  bool blocks = f->flags & FMT_COMPRESSED;
  // Compressed uploads need whole rows of blocks starting on a block edge.
  if (blocks && (r.left != 0 || UINT(w) != src->desc.Width || (r.top & 3) || (p.x | p.y) & 3))
    return D3DERR_INVALIDCALL;
  int pitch = surface_pitch(src);
  // A pitch covers one row of 4x4 blocks in compressed formats, so top 8 starts 2 pitches in, and
  // left is known to be 0. Otherwise left 3, top 2 with 4-byte texels and a pitch of 64 start at 2
  // * 64 + 12 = 140.
  size_t offset = size_t(blocks ? r.top / 4 : r.top) * pitch + size_t(blocks ? 0 : r.left * f->blockBytes);
  upload_surface(dst, src->memory + offset, p.x, p.y, w, h, pitch);
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::UpdateTexture(IDirect3DBaseTexture9* srcBase, IDirect3DBaseTexture9* dstBase) {
  auto* src = static_cast<IDirect3DTexture9*>(srcBase);
  auto* dst = static_cast<IDirect3DTexture9*>(dstBase);
  if (!src || !dst || src->levelCount < dst->levelCount) return D3DERR_INVALIDCALL;
  // Skips source levels until one is as wide as the destination's top level: from 256 to 64 wide,
  // skip ends at 2.
  UINT skip = 0;
  while (skip < src->levelCount && src->levels[skip]->desc.Width != dst->levels[0]->desc.Width) ++skip;
  // With no matching width skip equals the source's level count, which leaves 0 levels and fails
  // here.
  if (src->levelCount - skip < dst->levelCount) return D3DERR_INVALIDCALL;
  for (UINT i = 0; i < dst->levelCount; ++i) {
    HRESULT hr = UpdateSurface(src->levels[skip + i], nullptr, dst->levels[i], nullptr);
    // Levels copied before a failure keep their new contents.
    if (FAILED(hr)) return hr;
  }
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::GetRenderTargetData(IDirect3DSurface9* rt, IDirect3DSurface9* dst) {
  if (!rt || !dst || !rt->glTexture || dst->glTexture || !(rt->desc.Usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
  // read_surface writes the whole level without scaling or converting, so format and size must
  // agree exactly.
  if (rt->desc.Format != dst->desc.Format || rt->desc.Width != dst->desc.Width || rt->desc.Height != dst->desc.Height)
    return D3DERR_INVALIDCALL;
  read_surface(rt, dst->memory);
  return D3D_OK;
}

static void attach(GLuint fbo, const IDirect3DSurface9* s, bool depth) {
  GLenum point = !depth ? GL_COLOR_ATTACHMENT0
                        : s->desc.Format == D3DFMT_D24S8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
  glNamedFramebufferTexture(fbo, point, s->glTexture, s->level);
}

static void detach(GLuint fbo) {
  glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, 0, 0);
  // The combined point clears both depth and stencil, so this also undoes a depth-only attach.
  // Leftovers would otherwise sit beside the next copy's attachments.
  glNamedFramebufferTexture(fbo, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
}

HRESULT IDirect3DDevice9Ex::StretchRect(IDirect3DSurface9* src, const RECT* srcRect, IDirect3DSurface9* dst,
                                        const RECT* dstRect, D3DTEXTUREFILTERTYPE filter) {
  if (!src || !dst || !src->glTexture || !dst->glTexture || src == dst) return D3DERR_INVALIDCALL;
  bool depth = (src->desc.Usage & D3DUSAGE_DEPTHSTENCIL) != 0;
  if (depth != ((dst->desc.Usage & D3DUSAGE_DEPTHSTENCIL) != 0)) return D3DERR_INVALIDCALL;
  if (!depth && !(dst->desc.Usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
  if (depth && (srcRect || dstRect || src->desc.Format != dst->desc.Format)) return D3DERR_INVALIDCALL;
  RECT s = srcRect ? *srcRect : whole(src), d = dstRect ? *dstRect : whole(dst);
  if (!rect_in(s, src->desc.Width, src->desc.Height) || !rect_in(d, dst->desc.Width, dst->desc.Height))
    return D3DERR_INVALIDCALL;
  DeviceState& st = *state;
  attach(st.readFbo, src, depth);
  attach(st.writeFbo, dst, depth);
  // GL blits obey the scissor test, StretchRect does not; the render state decides below whether
  // it comes back on.
  glDisable(GL_SCISSOR_TEST);
  // GL ignores the stencil bit when the surfaces have no stencil, so one mask serves all depth
  // formats.
  GLbitfield mask = depth ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : GL_COLOR_BUFFER_BIT;
  // GL refuses linear filtering for depth and stencil blits.
  GLenum glFilter = filter == D3DTEXF_LINEAR && !depth ? GL_LINEAR : GL_NEAREST;
  glBlitNamedFramebuffer(st.readFbo, st.writeFbo, s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom,
                         mask, glFilter);
  if (st.renderStates[D3DRS_SCISSORTESTENABLE]) glEnable(GL_SCISSOR_TEST);
  detach(st.readFbo);
  detach(st.writeFbo);
  return D3D_OK;
}
