// The Direct3D object: the one adapter (SDL's display 0), its display modes and
// the format capabilities of the GL implementation behind it.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>

#include "d3d9.h"
#include "gl.h"
#include "gl_format.h"
#include "glContext.h"

HRESULT Direct3DCreate9Ex(UINT sdkVersion, IDirect3D9Ex** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (sdkVersion != D3D_SDK_VERSION) return D3DERR_NOTAVAILABLE;
  // Video is started only if the application has not done so already; if that fails, the caller is
  // left with a null object.
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return D3DERR_NOTAVAILABLE;
  *out = new IDirect3D9Ex;
  return D3D_OK;
}

// Just two formats are reported: exactly 16 bits per pixel becomes R5G6B5, and any other depth,
// such as 24 or 32, becomes X8R8G8B8.
static D3DFORMAT format_of(Uint32 sdlFormat) {
  return SDL_BITSPERPIXEL(sdlFormat) == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
}

static D3DDISPLAYMODEEX mode_ex(const SDL_DisplayMode& m) {
  return {sizeof(D3DDISPLAYMODEEX), UINT(m.w), UINT(m.h), UINT(m.refresh_rate), format_of(m.format),
          D3DSCANLINEORDERING_PROGRESSIVE};
}

// The index-th SDL mode of the given format, or false. A display that lists no
// usable mode (SDL's offscreen driver) offers its desktop mode as the only one.
static bool find_mode(D3DFORMAT format, UINT index, SDL_DisplayMode& out) {
  // An SDL error gives a negative count, which skips the loop and leads to the desktop mode below.
  int n = SDL_GetNumDisplayModes(0);
  bool any = false;
  for (int i = 0; i < n; ++i) {
    if (SDL_GetDisplayMode(0, i, &out) != 0 || out.w <= 0 || out.h <= 0) continue;
    any = true;
    // The index drops only on a format match, because && stops before the decrement otherwise.
    // With index 1, the first match lowers it to 0 and the second match is returned.
    if (format_of(out.format) == format && index-- == 0) return true;
  }
  // When no mode was usable, index still has the caller's value, so only index 0 gets the desktop
  // mode. A display with usable modes in another format gets false here instead.
  return !any && index == 0 && SDL_GetDesktopDisplayMode(0, &out) == 0 && format_of(out.format) == format;
}

UINT IDirect3D9Ex::GetAdapterCount() { return 1; }

static void copy_gl_string(char* to, size_t size, GLenum name) {
  const GLubyte* s = glGetString(name);
  // snprintf cuts long strings to the field and always terminates them; a null from GL becomes an
  // empty string.
  snprintf(to, size, "%s", s ? reinterpret_cast<const char*>(s) : "");
}

HRESULT IDirect3D9Ex::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* out) {
  if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
  // The driver strings are read with glGetString, which needs a current context, so this fails
  // until one has been made.
  if (!gl_context_current()) return D3DERR_NOTAVAILABLE;
  memset(out, 0, sizeof *out);
  copy_gl_string(out->Driver, sizeof out->Driver, GL_VENDOR);
  copy_gl_string(out->Description, sizeof out->Description, GL_RENDERER);
  const char* display = SDL_GetDisplayName(0);
  snprintf(out->DeviceName, sizeof out->DeviceName, "%s", display ? display : "");
  return D3D_OK;
}

UINT IDirect3D9Ex::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
  // Size must be filled in, since the Ex version answers 0 for a filter whose Size differs.
  D3DDISPLAYMODEFILTER filter = {sizeof filter, format, D3DSCANLINEORDERING_PROGRESSIVE};
  return GetAdapterModeCountEx(adapter, &filter);
}

HRESULT IDirect3D9Ex::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) {
  D3DDISPLAYMODEFILTER filter = {sizeof filter, format, D3DSCANLINEORDERING_PROGRESSIVE};
  // EnumAdapterModesEx rejects an output whose Size is not set, hence the prepared structure; the
  // caller's own is written only on success.
  D3DDISPLAYMODEEX ex = {sizeof ex, 0, 0, 0, D3DFMT_UNKNOWN, D3DSCANLINEORDERING_UNKNOWN};
  HRESULT hr = out ? EnumAdapterModesEx(adapter, &filter, mode, &ex) : D3DERR_INVALIDCALL;
  if (SUCCEEDED(hr)) *out = {ex.Width, ex.Height, ex.RefreshRate, ex.Format};
  return hr;
}

HRESULT IDirect3D9Ex::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) {
  D3DDISPLAYMODEEX ex = {sizeof ex, 0, 0, 0, D3DFMT_UNKNOWN, D3DSCANLINEORDERING_UNKNOWN};
  HRESULT hr = out ? GetAdapterDisplayModeEx(adapter, &ex, nullptr) : D3DERR_INVALIDCALL;
  if (SUCCEEDED(hr)) *out = {ex.Width, ex.Height, ex.RefreshRate, ex.Format};
  return hr;
}

UINT IDirect3D9Ex::GetAdapterModeCountEx(UINT adapter, const D3DDISPLAYMODEFILTER* filter) {
  if (adapter != 0 || !filter || filter->Size != sizeof(D3DDISPLAYMODEFILTER)) return 0;
  SDL_DisplayMode m;
  // Counts by asking for index 0, 1, 2 and so on until one is missing, so the valid indices for
  // EnumAdapterModesEx are exactly 0 to n - 1. Each probe scans SDL's list from the start again.
  UINT n = 0;
  while (find_mode(filter->Format, n, m)) ++n;
  return n;
}

HRESULT IDirect3D9Ex::EnumAdapterModesEx(UINT adapter, const D3DDISPLAYMODEFILTER* filter, UINT mode,
                                         D3DDISPLAYMODEEX* out) {
  if (adapter != 0 || !filter || !out || out->Size != sizeof(D3DDISPLAYMODEEX)) return D3DERR_INVALIDCALL;
  SDL_DisplayMode m;
  if (!find_mode(filter->Format, mode, m)) return D3DERR_INVALIDCALL;
  *out = mode_ex(m);
  return D3D_OK;
}

// Reports the desktop mode, not a full-screen mode a window may have switched to. The caller must
// set Size beforehand, while rotation is optional.
HRESULT IDirect3D9Ex::GetAdapterDisplayModeEx(UINT adapter, D3DDISPLAYMODEEX* out, D3DDISPLAYROTATION* rotation) {
  SDL_DisplayMode m;
  if (adapter != 0 || !out || out->Size != sizeof(D3DDISPLAYMODEEX) || SDL_GetDesktopDisplayMode(0, &m) != 0)
    return D3DERR_INVALIDCALL;
  *out = mode_ex(m);
  if (rotation) *rotation = D3DDISPLAYROTATION_IDENTITY;
  return D3D_OK;
}

// GL can sample every format in vertex shaders and blend into every colour
// target format it renders to, so the checks reduce to the format table.
HRESULT IDirect3D9Ex::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT, DWORD usage,
                                        D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
  if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
  // A format missing from the table is unavailable whatever the usage; the tests after this only
  // narrow down the formats that are listed.
  const GlFormat* f = find_gl_format(checkFormat);
  if (!f) return D3DERR_NOTAVAILABLE;
  if (resourceType != D3DRTYPE_TEXTURE && resourceType != D3DRTYPE_SURFACE) return D3DERR_NOTAVAILABLE;
  // Either bit alone demands a renderable format, so asking about blending is answered just like
  // asking for a render target.
  if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING)) && !(f->flags & FMT_RENDER))
    return D3DERR_NOTAVAILABLE;
  if ((usage & D3DUSAGE_DEPTHSTENCIL) && !(f->flags & FMT_DEPTH)) return D3DERR_NOTAVAILABLE;
  // Vertex texture queries are refused for depth formats only; other listed formats pass.
  if ((usage & D3DUSAGE_QUERY_VERTEXTEXTURE) && (f->flags & FMT_DEPTH)) return D3DERR_NOTAVAILABLE;
  return D3D_OK;
}
