// Device lifetime and presentation. The back buffer is a GL texture like any
// render target, so it can be read back and copied; Present copies it into the
// front copy (for GetFrontBufferData) and, with a real window, puts that into
// the window (windowPresent.cpp).
#include <SDL2/SDL.h>
#include <unistd.h>

#include <cstring>

#include "device_state.h"
#include "displayErrors.h"
#include "gl.h"
#include "glContext.h"
#include "gl_format.h"
#include "misc/qy_fatal.h"
#include "winLayer.h"

// Devices not yet destroyed: resources that outlive their device (released
// late by the caller) must not reach into its state.
static DynArray<IDirect3DDevice9Ex*> live_devices;

bool device_alive(const IDirect3DDevice9Ex* dev) { return dev && live_devices.indexOf(const_cast<IDirect3DDevice9Ex*>(dev)) >= 0; }

static void fill_back_buffer_size(DeviceState& s, D3DPRESENT_PARAMETERS& p) {
  int w = 0, h = 0;
  SDL_GetWindowSize(s.window, &w, &h);
  if (p.BackBufferWidth == 0) p.BackBufferWidth = UINT(w > 0 ? w : 1);
  if (p.BackBufferHeight == 0) p.BackBufferHeight = UINT(h > 0 ? h : 1);
  if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = D3DFMT_X8R8G8B8;
  if (p.BackBufferCount == 0) p.BackBufferCount = 1;
}

static bool valid_params(const D3DPRESENT_PARAMETERS* p) {
  if (!p || p->MultiSampleType != D3DMULTISAMPLE_NONE || p->BackBufferWidth > 16384 || p->BackBufferHeight > 16384)
    return false;
  bool colourOk = p->BackBufferFormat == D3DFMT_UNKNOWN || p->BackBufferFormat == D3DFMT_X8R8G8B8 ||
                  p->BackBufferFormat == D3DFMT_A8R8G8B8;
  const GlFormat* depth = find_gl_format(p->AutoDepthStencilFormat);
  return colourOk && (!p->EnableAutoDepthStencil || (depth && (depth->flags & FMT_DEPTH)));
}

// (Re)creates the back buffer and the automatic depth surface from s.params and
// binds them with the default state, as after creation or a reset.
static void make_swap_chain(IDirect3DDevice9Ex* dev) {
  DeviceState& s = *dev->state;
  const D3DPRESENT_PARAMETERS& p = s.params;
  if (s.backBuffer) s.backBuffer->Release();
  s.backBuffer = make_surface(dev, p.BackBufferWidth, p.BackBufferHeight, p.BackBufferFormat, D3DPOOL_DEFAULT,
                              D3DUSAGE_RENDERTARGET);
  IDirect3DSurface9* depth = nullptr;
  if (p.EnableAutoDepthStencil)
    depth = make_surface(dev, p.BackBufferWidth, p.BackBufferHeight, p.AutoDepthStencilFormat, D3DPOOL_DEFAULT,
                         D3DUSAGE_DEPTHSTENCIL);
  set_default_targets(dev);
  hold(s.depthStencil, depth);
  if (depth) depth->Release();
  reset_states(s, p.EnableAutoDepthStencil != FALSE);
  win_set_picture_size(s.window, int(p.BackBufferWidth), int(p.BackBufferHeight));
}

static void create_gl_objects(DeviceState& s) {
  glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glCreateFramebuffers(1, &s.readFbo);
  glCreateFramebuffers(1, &s.writeFbo);
  glCreateVertexArrays(1, &s.vao);
  glBindVertexArray(s.vao);
  glCreateBuffers(1, &s.vsUbo);
  glCreateBuffers(1, &s.psUbo);
  glCreateBuffers(1, &s.upVertexBuffer);
  glCreateBuffers(1, &s.upIndexBuffer);
  glCreateSamplers(SAMPLER_UNITS, s.glSamplers);
  for (int i = 0; i < SAMPLER_UNITS; ++i) glBindSampler(GLuint(i), s.glSamplers[i]);
  for (StreamBinding& b : s.streams) b.freq = 1;
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, s.vsUbo);
  glBindBufferBase(GL_UNIFORM_BUFFER, 1, s.psUbo);
  s.vsConstsDirty = s.psConstsDirty = true;
}

static HRESULT make_context(DeviceState& s) {
  // A graphics card first, where a driver offers one; Mesa's surfaceless
  // platform last, for a Mesa too old to list its software device.
  static constexpr GlPlatform tried[] = {GlPlatform::hardwareDevice, GlPlatform::softwareDevice,
                                         GlPlatform::surfaceless};
  s.context = make_gl_context(tried);
  if (!s.context) return D3DERR_NOTAVAILABLE;
  const char* driver = SDL_GetCurrentVideoDriver();
  s.offscreen = driver && strcmp(driver, "offscreen") == 0;
  // Frames reach the window as images: SDL's accelerated window surface would
  // draw them with GL into the window again.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
  return D3D_OK;
}

HRESULT IDirect3D9Ex::CreateDeviceEx(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD,
                                     D3DPRESENT_PARAMETERS* params, D3DDISPLAYMODEEX*, IDirect3DDevice9Ex** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  HWND window = params && params->hDeviceWindow ? params->hDeviceWindow : focusWindow;
  if (adapter != 0 || type != D3DDEVTYPE_HAL || !window || !valid_params(params)) return D3DERR_INVALIDCALL;
  DeviceState* s = new DeviceState{};
  s->window = window;
  if (HRESULT hr = make_context(*s); FAILED(hr)) {
    delete s;
    return hr;
  }
  IDirect3DDevice9Ex* dev = new IDirect3DDevice9Ex;
  dev->state = s;
  create_gl_objects(*s);
  fill_back_buffer_size(*s, *params);
  s->params = *params;
  s->params.hDeviceWindow = window;
  make_swap_chain(dev);
  live_devices.push(dev);
  *out = dev;
  return D3D_OK;
}

static void unbind_all(DeviceState& s) {
  for (IDirect3DSurface9*& t : s.targets) drop(t);
  drop(s.depthStencil);
  for (IDirect3DBaseTexture9*& t : s.textures) drop(t);
  for (StreamBinding& b : s.streams) {
    drop(b.vb);
    b = {nullptr, 0, 0, 1};
  }
  drop(s.indices);
  drop(s.vs);
  drop(s.ps);
  drop(s.decl);
  s.fvf = 0;
  s.attribsDirty = true;
}

IDirect3DDevice9Ex::~IDirect3DDevice9Ex() {
  live_devices.eraseFast(live_devices.indexOf(this), 1);
  DeviceState& s = *state;
  unbind_all(s);
  if (s.fvfDecl) s.fvfDecl->Release();
  if (s.backBuffer) s.backBuffer->Release();
  for (ProgramEntry& p : s.programs) glDeleteProgram(p.program);
  forget_target_sets(s, nullptr);
  GLuint fbos[] = {s.readFbo, s.writeFbo};
  glDeleteFramebuffers(2, fbos);
  GLuint buffers[] = {s.vsUbo, s.psUbo, s.upVertexBuffer, s.upIndexBuffer};
  glDeleteBuffers(4, buffers);
  glDeleteSamplers(SAMPLER_UNITS, s.glSamplers);
  glDeleteTextures(1, &s.frontTexture);
  glDeleteTextures(1, &s.fittedTexture);
  glDeleteVertexArrays(1, &s.vao);
  delete_gl_context(s.context);
  win_set_picture_size(s.window, 0, 0);
  delete state;
}

HRESULT IDirect3DDevice9Ex::Reset(D3DPRESENT_PARAMETERS* params) { return ResetEx(params, nullptr); }

// Full screen takes the display mode the caller chose among the adapter's
// modes, the picture scaled into it; without one, the desktop as it is. Left
// to SDL, the mode had to hold the window's size: for a size larger than every
// mode the window stayed framed and windowed.
static void show_in_mode(SDL_Window* window, const D3DDISPLAYMODEEX* mode, bool fullscreen) {
  if (!fullscreen) {
    SDL_SetWindowFullscreen(window, 0);
    return;
  }
  if (!mode || mode->Width == 0 || mode->Height == 0) {
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  SDL_DisplayMode m{0, int(mode->Width), int(mode->Height), int(mode->RefreshRate), nullptr};
  SDL_SetWindowDisplayMode(window, &m);
  SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN);
}

// A reset keeps every resource (Direct3D 9Ex) but returns all state to its
// defaults, and recreates the back buffer at the new size.
HRESULT IDirect3DDevice9Ex::ResetEx(D3DPRESENT_PARAMETERS* params, D3DDISPLAYMODEEX* mode) {
  if (!valid_params(params) || state->inScene) return D3DERR_INVALIDCALL;
  DeviceState& s = *state;
  // A window destroyed from outside is not shown again, in any mode.
  if (!display_window_lost()) show_in_mode(s.window, mode, params->Windowed == FALSE);
  fill_back_buffer_size(s, *params);
  s.params = *params;
  s.params.hDeviceWindow = s.window;
  unbind_all(s);
  memset(s.vsConsts, 0, sizeof s.vsConsts);
  memset(s.psConsts, 0, sizeof s.psConsts);
  s.vsConstsDirty = s.psConstsDirty = true;
  make_swap_chain(this);
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::CheckDeviceState(HWND window) {
  HWND w = window ? window : state->window;
  return (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED) ? S_PRESENT_OCCLUDED : S_OK;
}

UINT IDirect3DDevice9Ex::GetAvailableTextureMem() {
  // Textures live in system memory under a software renderer.
  uint64_t bytes = uint64_t(sysconf(_SC_AVPHYS_PAGES)) * uint64_t(sysconf(_SC_PAGESIZE));
  if (bytes > 0xFFF00000u) bytes = 0xFFF00000u;
  return UINT(bytes & ~uint64_t(0xFFFFF));
}

HRESULT IDirect3DDevice9Ex::BeginScene() {
  if (state->inScene) return D3DERR_INVALIDCALL;
  state->inScene = true;
  return D3D_OK;
}

HRESULT IDirect3DDevice9Ex::EndScene() {
  if (!state->inScene) return D3DERR_INVALIDCALL;
  state->inScene = false;
  glFlush();
  return D3D_OK;
}

static void keep_front_copy(DeviceState& s) {
  const D3DSURFACE_DESC& d = s.backBuffer->desc;
  if (!s.frontTexture || s.frontWidth != int(d.Width) || s.frontHeight != int(d.Height)) {
    glDeleteTextures(1, &s.frontTexture);
    s.frontTexture = make_gl_texture(d.Format, int(d.Width), int(d.Height), 1);  // copies need the same texel size
    s.frontWidth = int(d.Width);
    s.frontHeight = int(d.Height);
  }
  glCopyImageSubData(s.backBuffer->glTexture, GL_TEXTURE_2D, 0, 0, 0, 0, s.frontTexture, GL_TEXTURE_2D, 0, 0, 0, 0,
                     s.frontWidth, s.frontHeight, 1);
}

HRESULT IDirect3DDevice9Ex::Present(const RECT* src, const RECT* dst, HWND window, const void* dirty) {
  return PresentEx(src, dst, window, dirty, 0);
}

HRESULT IDirect3DDevice9Ex::PresentEx(const RECT*, const RECT*, HWND, const void*, DWORD) {
  DeviceState& s = *state;
  keep_front_copy(s);
  if (!s.offscreen) show_on_window(s);
  return CheckDeviceState(nullptr);
}

HRESULT IDirect3DDevice9Ex::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** out) {
  if (!out || swapChain != 0 || index != 0) return D3DERR_INVALIDCALL;
  *out = state->backBuffer;
  (*out)->AddRef();
  return D3D_OK;
}

// The destination is a system-memory A8R8G8B8 surface of the desktop's size; the
// last presented frame lands where the window's client area is, the rest is black.
HRESULT IDirect3DDevice9Ex::GetFrontBufferData(UINT swapChain, IDirect3DSurface9* dest) {
  DeviceState& s = *state;
  if (swapChain != 0 || !dest || dest->glTexture || dest->desc.Format != D3DFMT_A8R8G8B8) return D3DERR_INVALIDCALL;
  int pitch = int(dest->desc.Width) * 4;
  memset(dest->memory, 0, size_t(pitch) * dest->desc.Height);
  if (!s.frontTexture) return D3D_OK;
  // The window's place on the desktop, offscreen too: the capture reads the
  // client area from there.
  int x = 0, y = 0;
  SDL_GetWindowPosition(s.window, &x, &y);
  int left = x < 0 ? -x : 0, top = y < 0 ? -y : 0;
  int w = s.frontWidth - left, h = s.frontHeight - top;
  if (x + left + w > int(dest->desc.Width)) w = int(dest->desc.Width) - x - left;
  if (y + top + h > int(dest->desc.Height)) h = int(dest->desc.Height) - y - top;
  if (w <= 0 || h <= 0) return D3D_OK;
  uint8_t* at = dest->memory + size_t(y + top) * pitch + size_t(x + left) * 4;
  glPixelStorei(GL_PACK_ROW_LENGTH, int(dest->desc.Width));
  glGetTextureSubImage(s.frontTexture, 0, left, top, 0, w, h, 1, GL_BGRA, GL_UNSIGNED_BYTE,
                       int(size_t(pitch) * dest->desc.Height - (at - dest->memory)), at);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  return D3D_OK;
}
