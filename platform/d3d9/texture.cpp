// Textures: one GL texture with immutable storage and a surface per level. The
// levels share the texture's reference count, as in Direct3D. System-memory
// textures have no GL texture; their levels are plain memory.
#include "device_state.h"
#include "gl.h"
#include "gl_format.h"

// Checks a texture request, settles its level count and gives each level a surface that points
// back through container. In the default pool the levels share the texture's GL name; in the other
// accepted pools make_surface supplies them. Locks pass through to the level, while
// GetSurfaceLevel takes its reference on the texture. full_chain counts the halvings down to 1x1,
// so 256x64 has 9 levels.
static int full_chain(UINT width, UINT height) {
  int levels = 1;
  while ((width | height) >> levels) ++levels;
  return levels;
}

// Render targets and depth textures are accepted in the default pool alone, and a depth format
// must come with depth usage. The managed pool is refused, as on Direct3D 9Ex devices.
static bool texture_usage_ok(DWORD usage, D3DPOOL pool, const GlFormat& f) {
  if (usage & ~(D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC | D3DUSAGE_DEPTHSTENCIL)) return false;
  if ((usage & D3DUSAGE_RENDERTARGET) && (!(f.flags & FMT_RENDER) || pool != D3DPOOL_DEFAULT)) return false;
  if ((usage & D3DUSAGE_DEPTHSTENCIL) && (!(f.flags & FMT_DEPTH) || pool != D3DPOOL_DEFAULT)) return false;
  if ((f.flags & FMT_DEPTH) && !(usage & D3DUSAGE_DEPTHSTENCIL)) return false;
  return pool != D3DPOOL_MANAGED && pool <= D3DPOOL_SCRATCH;
}

HRESULT IDirect3DDevice9Ex::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                          D3DPOOL pool, IDirect3DTexture9** out, HANDLE*) {
  const GlFormat* f = find_gl_format(format);
  if (!out || !f || width == 0 || height == 0 || width > 16384 || height > 16384) return D3DERR_INVALIDCALL;
  if (!texture_usage_ok(usage, pool, *f)) return D3DERR_INVALIDCALL;
  int chain = full_chain(width, height);
  // Zero or too many levels mean the full chain: a 16x16 texture asked for with 10 levels gets 5,
  // with 3 it gets 3.
  int count = levels == 0 || int(levels) > chain ? chain : int(levels);
  IDirect3DTexture9* t = new IDirect3DTexture9;
  t->device = this;
  t->levelCount = UINT(count);
  bool gpu = pool == D3DPOOL_DEFAULT;
  if (gpu) t->glTexture = make_gl_texture(format, int(width), int(height), count);
  t->levels = new IDirect3DSurface9*[count];
  for (int i = 0; i < count; ++i) {
    // Each side halves on its own and stops at 1: level 7 of 256x64 is 2x1.
    UINT w = width >> i ? width >> i : 1, h = height >> i ? height >> i : 1;
    IDirect3DSurface9* s = gpu ? new IDirect3DSurface9 : make_surface(this, w, h, format, pool, usage);
    if (!s) {
      t->levelCount = UINT(i);  // the levels made so far go with the texture
      t->Release();
      return E_OUTOFMEMORY;
    }
    s->device = this;
    s->desc = {format, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0, w, h};
    s->glTexture = t->glTexture;
    s->level = i;
    s->container = t;
    t->levels[i] = s;
  }
  *out = t;
  return D3D_OK;
}

IDirect3DTexture9::~IDirect3DTexture9() {
  for (UINT i = 0; i < levelCount; ++i) {
    // container is cleared before Release so that the level no longer leads back to the texture
    // being destroyed.
    levels[i]->container = nullptr;
    levels[i]->Release();
  }
  delete[] levels;
  glDeleteTextures(1, &glTexture);
}

DWORD IDirect3DBaseTexture9::GetLevelCount() { return static_cast<IDirect3DTexture9*>(this)->levelCount; }

HRESULT IDirect3DTexture9::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (level >= levelCount || !desc) return D3DERR_INVALIDCALL;
  *desc = levels[level]->desc;
  return D3D_OK;
}

HRESULT IDirect3DTexture9::GetSurfaceLevel(UINT level, IDirect3DSurface9** out) {
  if (level >= levelCount || !out) return D3DERR_INVALIDCALL;
  *out = levels[level];
  AddRef();
  return D3D_OK;
}

HRESULT IDirect3DTexture9::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (level >= levelCount) return D3DERR_INVALIDCALL;
  return levels[level]->LockRect(locked, rect, flags);
}

HRESULT IDirect3DTexture9::UnlockRect(UINT level) {
  if (level >= levelCount) return D3DERR_INVALIDCALL;
  return levels[level]->UnlockRect();
}
