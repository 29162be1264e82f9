// The texture table. Default-pool textures cannot be locked, so non-dynamic
// textures are written through one system-memory staging texture of the same
// size and format, uploaded level by level on unlock. Screen-sized textures
// (width and height 0) keep their records across a reset and get a new texture
// at the new back-buffer size.
#include <cstring>

#include "d3d_device.h"
#include "misc/qy_fatal.h"

// Hands out texture records by first free slot and ties each to a Direct3D texture. The creation
// functions differ only in the levels, usage and format they pass to create_texture_record.
// Locking branches on usage: dynamic textures map their own memory, the others borrow temp_tex,
// and unlock_texture must follow with the same texture and level before the next non-dynamic lock.
// Around a device reset release_screen_textures comes first and recreate_screen_textures after it,
// with used marking the records to fill again.
Texture texture_table[MAX_TEXTURES];

// The format code is the index, so the order must follow the TEXFMT_ values: code 5 yields
// D3DFMT_G16R16. The assertion below catches a missing or extra entry, but not two swapped ones.
static const D3DFORMAT tex_formats[] = {
    D3DFMT_UNKNOWN, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5,     D3DFMT_R5G6B5,
    D3DFMT_G16R16,  D3DFMT_R16F,     D3DFMT_G16R16F,  D3DFMT_A16B16G16R16F, D3DFMT_R32F,
    D3DFMT_G32R32F, D3DFMT_A32B32G32R32F, D3DFMT_L8,
};
static_assert(sizeof tex_formats / sizeof tex_formats[0] == TEXFMT_L8 + 1);

D3DFORMAT d3d_format_of(TexFormat format) {
  return format > 0 && format <= TEXFMT_L8 ? tex_formats[format] : D3DFMT_UNKNOWN;
}

TexFormat tex_format_of(D3DFORMAT format) {
  for (int i = 1; i <= TEXFMT_L8; i++)
    if (tex_formats[i] == format) return i;
  return 0;
}

// The one texture that non-dynamic textures are written through.
struct StagingTexture {
  IDirect3DTexture9* staging;  // system memory
  Texture* owner;              // the record it was made for
  int width, height, levels;   // what it was made with
  D3DFORMAT format;
  bool locked;
};
static StagingTexture temp_tex;

static bool is_screen_sized(const Texture& t) { return t.width == 0 && t.height == 0; }

// Turns 0 x 0 into the back-buffer size for this call alone; the record keeps its zeros, so a
// later recreation picks up the size of that time.
static HRESULT create_d3d_texture(Texture& t) {
  int w = is_screen_sized(t) ? d3d_wd : t.width, h = is_screen_sized(t) ? d3d_ht : t.height;
  return d3d->CreateTexture(UINT(w), UINT(h), UINT(t.levels), DWORD(t.usage), t.format, D3DPOOL(t.pool), &t.tex,
                            nullptr);
}

static Texture* find_free_texture() {
  for (Texture& t : texture_table)
    if (!t.used) return &t;
  debug("reached MAX_TEXTURES");
  return nullptr;
}

Texture* create_texture_record(int width, int height, int levels, int usage, D3DFORMAT format, int pool) {
  Texture* t = find_free_texture();
  if (!t) return nullptr;
  *t = {nullptr, width, height, levels, usage, format, pool, false};
  HRESULT hr = create_d3d_texture(*t);
  if (FAILED(hr)) {
    debug("error creating texture (code 0x%08X)", unsigned(hr));
    t->tex = nullptr;
    return nullptr;
  }
  // Set only once Direct3D has made the texture, so a failed creation leaves the slot free for the
  // next caller.
  t->used = true;
  return t;
}

Texture* create_texture(int width, int height, TexFormat format, int levels) {
  return create_texture_record(width, height, levels, 0, d3d_format_of(format), D3DPOOL_DEFAULT);
}

Texture* create_dynamic_texture(int width, int height, TexFormat format) {
  return create_texture_record(width, height, 1, D3DUSAGE_DYNAMIC, d3d_format_of(format), D3DPOOL_DEFAULT);
}

// Zero levels asks Direct3D for the whole mip chain: 256 x 64 gets 9 levels.
Texture* create_mipmapped_dynamic_texture(int width, int height, TexFormat format) {
  return create_texture_record(width, height, 0, D3DUSAGE_DYNAMIC, d3d_format_of(format), D3DPOOL_DEFAULT);
}

Texture* create_render_target(int width, int height, TexFormat format) {
  return create_texture_record(width, height, 1, D3DUSAGE_RENDERTARGET, d3d_format_of(format), D3DPOOL_DEFAULT);
}

Texture* create_screen_render_target() { return create_render_target(0, 0, TEXFMT_A8R8G8B8); }

static void release_staging() {
  if (temp_tex.staging) temp_tex.staging->Release();
  temp_tex = {};
}

void release_texture(Texture* t) {
  if (!t) return;
  if (t->tex) t->tex->Release();
  t->tex = nullptr;
  t->used = false;
}

// Hands src's reference over without AddRef: dst drops its own texture first, then src is emptied
// so that releasing it later cannot free what dst now holds. Pointers to dst stay valid and see
// the new texture.
void move_texture(Texture* dst, Texture* src) {
  if (!dst || !src) return;
  if (dst->tex) dst->tex->Release();
  *dst = *src;
  src->tex = nullptr;
  src->used = false;
}

IDirect3DTexture9* get_d3d_texture(Texture* t) { return t ? t->tex : nullptr; }

int get_texture_width(Texture* t) {
  if (!t) return 0;
  return is_screen_sized(*t) ? d3d_wd : t->width;
}

int get_texture_height(Texture* t) {
  if (!t) return 0;
  return is_screen_sized(*t) ? d3d_ht : t->height;
}

TexFormat get_texture_format(Texture* t) { return t ? tex_format_of(t->format) : 0; }

static bool staging_fits(Texture& t) {
  return temp_tex.width == get_texture_width(&t) && temp_tex.height == get_texture_height(&t) &&
         temp_tex.levels == t.levels && temp_tex.format == t.format;
}

// The staging texture for t: kept while it still matches t's size and format,
// not merely its record (a record reused for another texture must not upload
// through a texture of the old size).
static bool prepare_staging(Texture& t) {
  if (temp_tex.staging && temp_tex.owner == &t && staging_fits(t)) return true;
  release_staging();
  int w = get_texture_width(&t), h = get_texture_height(&t);
  HRESULT hr = d3d->CreateTexture(UINT(w), UINT(h), UINT(t.levels), DWORD(t.usage), t.format, D3DPOOL_SYSTEMMEM,
                                  &temp_tex.staging, nullptr);
  if (FAILED(hr)) {
    debug("error creating system memory texture for locking, code %08X", unsigned(hr));
    temp_tex = {};
    return false;
  }
  temp_tex.owner = &t;
  temp_tex.width = w, temp_tex.height = h, temp_tex.levels = t.levels, temp_tex.format = t.format;
  return true;
}

void* lock_texture(Texture* t, int& pitch, int level) {
  if (!t || !t->tex) {
    debug("error: invalid texture in lock_texture()");
    return nullptr;
  }
  D3DLOCKED_RECT lr;
  if (t->usage & D3DUSAGE_DYNAMIC) {
    HRESULT hr = t->tex->LockRect(UINT(level), &lr, nullptr, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK);
    if (FAILED(hr)) {
      debug("error locking texture (code 0x%08X)", unsigned(hr));
      return nullptr;
    }
    pitch = lr.Pitch;
    return lr.pBits;
  }
  // Must come before prepare_staging, which may release the staging texture while another caller
  // still writes through its pointer.
  if (temp_tex.locked) {
    debug("error: tempTex is already used in lock_texture()");
    return nullptr;
  }
  if (!prepare_staging(*t)) return nullptr;
  HRESULT hr = temp_tex.staging->LockRect(UINT(level), &lr, nullptr, 0);
  if (FAILED(hr)) {
    debug("error locking system memory texture (code %X)", unsigned(hr));
    return nullptr;
  }
  temp_tex.locked = true;
  pitch = lr.Pitch;
  return lr.pBits;
}

// Ends the lock before the copy, since UpdateSurface cannot read a surface that is still locked.
// GetSurfaceLevel adds a reference each time, so every exit after the first success releases what
// it holds.
static bool upload_staging_level(Texture* t, int level) {
  if (FAILED(temp_tex.staging->UnlockRect(UINT(level)))) {
    debug("error unlocking tempTex");
    return false;
  }
  IDirect3DSurface9 *dst = nullptr, *src = nullptr;
  if (FAILED(t->tex->GetSurfaceLevel(UINT(level), &dst))) {
    debug("error getting texture surface level %d", level);
    return false;
  }
  if (FAILED(temp_tex.staging->GetSurfaceLevel(UINT(level), &src))) {
    debug("error getting tempTex surface level %d", level);
    dst->Release();
    return false;
  }
  HRESULT hr = d3d->UpdateSurface(src, nullptr, dst, nullptr);
  src->Release();
  dst->Release();
  if (FAILED(hr)) debug("UpdateSurface failed, code 0x%08X", unsigned(hr));
  return SUCCEEDED(hr);
}

bool unlock_texture(Texture* t, int level) {
  if (!t || !t->tex) return false;
  if (t->usage & D3DUSAGE_DYNAMIC) {
    HRESULT hr = t->tex->UnlockRect(UINT(level));
    if (FAILED(hr)) debug("UnlockRect failed, code 0x%08X", unsigned(hr));
    return SUCCEEDED(hr);
  }
  if (!temp_tex.locked) {
    debug("error: unmatched unlock_texture()");
    return false;
  }
  // Tested before locked is cleared, so a call with the wrong texture leaves the owner's lock
  // pending for its own unlock.
  if (temp_tex.owner != t) {
    debug("error: mismatched texture in unlock_texture()");
    return false;
  }
  temp_tex.locked = false;
  return upload_staging_level(t, level);
}

void release_screen_textures() {
  // The device holds a reference to each bound texture, so without this the Release below would
  // not free one that is still set.
  for (DWORD stage = 0; stage < 32; stage++) d3d->SetTexture(stage, nullptr);
  for (Texture& t : texture_table) {
    // Wrapped textures are stored as 0 x 0 too; the pool test is what keeps them from being
    // dropped here.
    if (!t.tex || t.pool != D3DPOOL_DEFAULT || !is_screen_sized(t)) continue;
    t.tex->Release();
    t.tex = nullptr;
  }
}

// Expects release_screen_textures to have run, because the new pointer overwrites tex without
// releasing it. If creation fails the record stays taken with a null tex, and the next call tries
// it again.
void recreate_screen_textures() {
  for (Texture& t : texture_table) {
    if (!t.used || t.pool != D3DPOOL_DEFAULT || !is_screen_sized(t)) continue;
    HRESULT hr = create_d3d_texture(t);
    if (FAILED(hr)) {
      debug("error recreating texture (code 0x%08X)", unsigned(hr));
      t.tex = nullptr;
    }
  }
}

void release_all_textures() {
  release_staging();
  for (Texture& t : texture_table) release_texture(&t);
}

// Takes over the caller's reference: there is no AddRef, and release_texture gives it up. With a
// full table it returns null and the reference remains the caller's.
Texture* wrap_texture(IDirect3DTexture9* tex) {
  if (!tex) return nullptr;
  Texture* t = find_free_texture();
  if (!t) return nullptr;
  *t = {tex, 0, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, true};
  return t;
}
