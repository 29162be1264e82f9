// Surfaces: a level of a GL texture (textures, render targets, depth-stencil
// surfaces, the back buffer) or plain system memory. Locking hands out a
// system-memory copy of the level; unlocking uploads it. Only what Direct3D lets
// the CPU touch can be locked: system-memory, dynamic and lockable surfaces.
#include <cstring>

#include "device_state.h"
#include "gl.h"
#include "gl_format.h"
#include "misc/qy_heap.h"
#include "surface_io.h"

// Runs parallel to the letters in swizzle_of(): the index of a letter there picks the source here,
// so both must change together.
static const GLenum swizzle_sources[] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA, GL_ZERO, GL_ONE};

static GLint swizzle_of(char c) {
  // c must be one of these six characters, since the result of strchr() is used without a check.
  const char* names = "RGBA01";
  return GLint(swizzle_sources[strchr(names, c) - names]);
}

// The format must be in the table and levels at least 1, as neither is checked here. The storage
// is immutable: size, format and level count are fixed, and only texels can change later. The
// caller owns the returned name.
unsigned make_gl_texture(D3DFORMAT format, int width, int height, int levels) {
  const GlFormat* f = find_gl_format(format);
  GLuint tex = 0;
  glCreateTextures(GL_TEXTURE_2D, 1, &tex);
  glTextureStorage2D(tex, levels, f->internalFormat, width, height);
  // Levels count from 0, so a texture with 4 levels has 3 as its last.
  glTextureParameteri(tex, GL_TEXTURE_MAX_LEVEL, levels - 1);
  GLint swizzle[4];
  for (int i = 0; i < 4; ++i) swizzle[i] = swizzle_of(f->swizzle[i]);
  glTextureParameteriv(tex, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  return tex;
}

int surface_pitch(const IDirect3DSurface9* s) {
  return format_row_bytes(*find_gl_format(s->desc.Format), int(s->desc.Width));
}

size_t surface_bytes(const IDirect3DSurface9* s) {
  const GlFormat* f = find_gl_format(s->desc.Format);
  // Widened before the multiplication. 16384 texels of 16 bytes make a row of 262144 bytes, and
  // 16384 such rows are 2^32, too much for an int.
  return size_t(format_row_bytes(*f, int(s->desc.Width))) * size_t(format_rows(*f, int(s->desc.Height)));
}

// Null when the heap cannot hold the surface (a 16384 x 16384 float surface
// is 4 GiB): callers answer E_OUTOFMEMORY.
uint8_t* surface_memory(IDirect3DSurface9* s) {
  // Allocated on first use and then kept until the surface is destroyed. The bytes are not
  // cleared, so the caller has to fill them.
  if (!s->memory) s->memory = static_cast<uint8_t*>(dlmalloc(surface_bytes(s)));
  return s->memory;
}

// The rectangle is in texels of this surface's level, and texels points at its first one. For
// compressed formats pitch is not used: the blocks must lie tightly packed.
void upload_surface(IDirect3DSurface9* s, const uint8_t* texels, int x, int y, int w, int h, int pitch) {
  const GlFormat* f = find_gl_format(s->desc.Format);
  if (f->flags & FMT_COMPRESSED) {
    int bytes = format_row_bytes(*f, w) * format_rows(*f, h);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glCompressedTextureSubImage2D(s->glTexture, s->level, x, y, w, h, f->internalFormat, bytes, texels);
    return;
  }
  // GL wants the row length in texels, not bytes: a pitch of 256 with 4-byte texels gives 64, even
  // if only 16 texels per row are uploaded. It is set back to 0 afterwards because this is global
  // state that would skew later uploads.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / f->blockBytes);
  glTextureSubImage2D(s->glTexture, s->level, x, y, w, h, f->uploadFormat, f->uploadType, texels);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Reads the whole level, so out must have room for surface_bytes().
void read_surface(IDirect3DSurface9* s, uint8_t* out) {
  const GlFormat* f = find_gl_format(s->desc.Format);
  GLsizei bytes = GLsizei(surface_bytes(s));
  if (f->flags & FMT_COMPRESSED)
    glGetCompressedTextureImage(s->glTexture, s->level, bytes, out);
  else
    glGetTextureImage(s->glTexture, s->level, f->uploadFormat, f->uploadType, bytes, out);
}

IDirect3DSurface9* make_surface(IDirect3DDevice9Ex* dev, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                DWORD usage) {
  IDirect3DSurface9* s = new IDirect3DSurface9;
  s->device = dev;
  s->desc = {format, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0, width, height};
  // These two pools live in system memory and are cleared to zero. Any other pool gets a one-level
  // GL texture, and its system-memory copy waits until the first lock. Only the system-memory
  // branch returns null.
  if (pool == D3DPOOL_SYSTEMMEM || pool == D3DPOOL_SCRATCH) {
    if (!surface_memory(s)) {
      s->Release();
      return nullptr;
    }
    memset(s->memory, 0, surface_bytes(s));
  } else {
    s->glTexture = make_gl_texture(format, int(width), int(height), 1);
    s->ownsTexture = true;
  }
  return s;
}

IDirect3DSurface9::~IDirect3DSurface9() {
  // A surface can outlive its device, so the device's state is touched only while device_alive()
  // confirms it.
  if (glTexture && device_alive(device)) forget_target_sets(*device->state, this);
  // A surface that is a level of someone else's texture has ownsTexture unset and must leave that
  // texture alone.
  if (ownsTexture) glDeleteTextures(1, &glTexture);
  dlfree(memory);
}

HRESULT IDirect3DSurface9::GetDesc(D3DSURFACE_DESC* out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = desc;
  return D3D_OK;
}

static bool lockable(const IDirect3DSurface9* s) {
  return !s->glTexture || (s->desc.Usage & D3DUSAGE_DYNAMIC) || s->desc.Pool == D3DPOOL_MANAGED || s->lockableTarget;
}

static bool rect_inside(const RECT& r, const D3DSURFACE_DESC& d) {
  // The signed tests run first, so right and bottom are known to be positive when they are cast to
  // UINT. Empty rectangles are refused.
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && UINT(r.right) <= d.Width &&
         UINT(r.bottom) <= d.Height;
}

HRESULT IDirect3DSurface9::LockRect(D3DLOCKED_RECT* out, const RECT* rect, DWORD flags) {
  if (!out || locked || !lockable(this)) return D3DERR_INVALIDCALL;
  if (rect && !rect_inside(*rect, desc)) return D3DERR_INVALIDCALL;
  const GlFormat* f = find_gl_format(desc.Format);
  bool blocks = f->flags & FMT_COMPRESSED;
  // Compressed texels come in 4 x 4 blocks, so the corner must lie on a multiple of 4. The OR
  // tests the low two bits of both coordinates at once.
  if (rect && blocks && ((rect->left | rect->top) & 3)) return D3DERR_INVALIDCALL;
  // Has to be noted before surface_memory(), which makes the pointer non-null.
  bool hadMemory = memory != nullptr;
  if (!surface_memory(this)) return E_OUTOFMEMORY;
  // A render target is read back at each lock, because drawing may have changed it since. Other
  // textures are read only when the copy is new, and the kept copy serves later locks. Discard
  // skips the read, as the caller gives up the old contents.
  if (glTexture && (desc.Usage & D3DUSAGE_RENDERTARGET || !hadMemory) && !(flags & D3DLOCK_DISCARD))
    read_surface(this, memory);
  int pitch = surface_pitch(this);
  size_t offset = 0;
  // The rectangle only moves the returned pointer. With 8-byte blocks and a pitch of 128, left 8
  // and top 4 give 1 * 128 + 2 * 8 = 144. With 4-byte texels and a pitch of 256, left 10 and top 2
  // give 552.
  if (rect) offset = size_t(blocks ? rect->top / 4 : rect->top) * pitch + (blocks ? rect->left / 4 : rect->left) * f->blockBytes;
  out->Pitch = pitch;
  out->pBits = memory + offset;
  locked = true;
  lockFlags = flags;
  return D3D_OK;
}

HRESULT IDirect3DSurface9::UnlockRect() {
  if (!locked) return D3DERR_INVALIDCALL;
  locked = false;
  // The whole surface is uploaded, even after a lock of a small rectangle. A read-only lock skips
  // this, and a system-memory surface has nothing to upload to.
  if (glTexture && !(lockFlags & D3DLOCK_READONLY))
    upload_surface(this, memory, 0, 0, int(desc.Width), int(desc.Height), surface_pitch(this));
  return D3D_OK;
}

static bool valid_size(UINT w, UINT h) { return w > 0 && h > 0 && w <= 16384 && h <= 16384; }

HRESULT IDirect3DDevice9Ex::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                               DWORD, BOOL lockableTarget, IDirect3DSurface9** out, HANDLE*) {
  const GlFormat* f = find_gl_format(format);
  // The format is looked up and checked here because make_surface() and the helpers below it use
  // the table entry without a null check.
  if (!out || !valid_size(width, height) || !f || !(f->flags & FMT_RENDER) || ms != D3DMULTISAMPLE_NONE)
    return D3DERR_INVALIDCALL;
  *out = make_surface(this, width, height, format, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
  (*out)->lockableTarget = lockableTarget != FALSE;
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                      D3DMULTISAMPLE_TYPE ms, DWORD, BOOL, IDirect3DSurface9** out,
                                                      HANDLE*) {
  const GlFormat* f = find_gl_format(format);
  if (!out || !valid_size(width, height) || !f || !(f->flags & FMT_DEPTH) || ms != D3DMULTISAMPLE_NONE)
    return D3DERR_INVALIDCALL;
  *out = make_surface(this, width, height, format, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL);
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                        IDirect3DSurface9** out, HANDLE*) {
  const GlFormat* f = find_gl_format(format);
  if (!out || !valid_size(width, height) || !f || (f->flags & FMT_DEPTH) || pool == D3DPOOL_MANAGED)
    return D3DERR_INVALIDCALL;
  *out = make_surface(this, width, height, format, pool, 0);
  // Null comes from the system-memory pools when the heap is exhausted.
  return *out ? D3D_OK : E_OUTOFMEMORY;
}
