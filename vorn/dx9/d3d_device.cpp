// The device's life: creation with the flip-ex, discard and software-vertex-
// processing fallbacks, frames bracketed for the scene layer, presentation
// without waiting, the device-state check, and resets that release and
// recreate everything sized by the back buffer.
#include "d3d_device.h"

#include <climits>
#include <cstring>

#include "appSettings.h"
#include "d3d_render.h"
#include "d3d_shaders.h"
#include "mainLoop.h"
#include "misc/qy_errors.h"
#include "misc/qy_fatal.h"
#include "misc/qy_profiler.h"
#include "sceneEntry.h"
#include "startUpStop.h"
#include "window.h"

IDirect3D9Ex* d3d_object;
IDirect3DDevice9Ex* d3d;
int d3d_wd, d3d_ht;
D3DFORMAT d3d_backbuffer_format;
HRESULT d3d_present_status;
bool d3d_use_flipex;
bool d3d_no_scene_target;
bool d3d_resizing;
bool d3d_limit_buffered_frames = true;
IDirect3DSurface9* scene_depth_surface;
IDirect3DSurface9* scene_color_surface;

// Two event queries used in turn, one per frame: a frame starts only when the
// one issued two frames earlier has signalled.
static IDirect3DQuery9* frame_queries[2];
static int frame_query_index;
IDirect3DQuery9* flush_query;

static constexpr uint32_t D3D_BLOCK_COLOR = 0xFF4080C0;

template <class T>
static void release_and_null(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// Compares squared distances between sizes. For 1920x1080, a 1280x720 mode scores 409600 + 129600
// = 539200 and a 1920x1200 mode 14400, so the second wins. Returns 0 also when count is 0 or no
// entry is usable, so the index alone does not prove a match.
int best_display_mode(const D3DDISPLAYMODEEX* modes, int count, int width, int height) {
  int64_t bestDist = INT_MAX;
  UINT bestRefresh = 0;
  int best = 0;
  for (int i = 0; i < count; i++) {
    if (modes[i].Size == 0) continue;  // did not enumerate
    int64_t dx = int64_t(modes[i].Width) - width, dy = int64_t(modes[i].Height) - height;
    int64_t dist = dx * dx + dy * dy;
    if (dist < bestDist || (dist == bestDist && modes[i].RefreshRate >= bestRefresh)) {
      bestDist = dist;
      bestRefresh = modes[i].RefreshRate;
      best = i;
    }
  }
  return best;
}

// Fills mode with the nearest enumerated mode, while the back buffer keeps the requested size and
// takes only the refresh rate from it. pp.BackBufferFormat must be settled before; zero falls back
// to X8R8G8B8.
static void choose_fullscreen_mode(D3DPRESENT_PARAMETERS& pp, D3DDISPLAYMODEEX& mode, int width, int height) {
  D3DFORMAT format = pp.BackBufferFormat ? pp.BackBufferFormat : D3DFMT_X8R8G8B8;
  D3DDISPLAYMODEFILTER filter = {sizeof filter, format, D3DSCANLINEORDERING_PROGRESSIVE};
  DynArray<D3DDISPLAYMODEEX> modes;
  modes.append(int(d3d_object->GetAdapterModeCountEx(0, &filter)));
  for (int i = 0; i < modes.num; i++) {
    modes[i].Size = sizeof(D3DDISPLAYMODEEX);
    if (FAILED(d3d_object->EnumAdapterModesEx(0, &filter, UINT(i), &modes[i]))) modes[i].Size = 0;
  }
  int best = best_display_mode(modes.data, modes.num, width, height);
  mode = {sizeof mode, 0, 0, 0, D3DFMT_UNKNOWN, D3DSCANLINEORDERING_UNKNOWN};
  d3d_object->EnumAdapterModesEx(0, &filter, UINT(best), &mode);
  debug("best mode #%d: %dx%d %dHz format %d", best, mode.Width, mode.Height, mode.RefreshRate, mode.Format);
  pp.BackBufferWidth = UINT(width);
  pp.BackBufferHeight = UINT(height);
  pp.FullScreen_RefreshRateInHz = mode.RefreshRate;
}

// Reads the globals isFullscreen and d3d_use_flipex, so both must be set before the call. In a
// window the back-buffer size stays 0, which Direct3D takes as the client area, and mode is not
// filled, so callers pass null instead. In fullscreen one size below 1 replaces both: 0x720 on a
// 2560x1440 desktop becomes 2560x1440.
void fill_present_params(D3DPRESENT_PARAMETERS& pp, D3DDISPLAYMODEEX& mode, int& width, int& height) {
  pp = {};
  pp.Windowed = !isFullscreen;
  pp.SwapEffect = pp.Windowed && d3d_use_flipex ? D3DSWAPEFFECT_FLIPEX : D3DSWAPEFFECT_DISCARD;
  pp.PresentationInterval = app_use_vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
  D3DDISPLAYMODEEX desktop = {sizeof desktop, 0, 0, 0, D3DFMT_UNKNOWN, D3DSCANLINEORDERING_UNKNOWN};
  if (SUCCEEDED(d3d_object->GetAdapterDisplayModeEx(0, &desktop, nullptr))) {
    pp.BackBufferFormat = desktop.Format;
    if (isFullscreen && (width < 1 || height < 1)) width = int(desktop.Width), height = int(desktop.Height);
  }
  if (isFullscreen) choose_fullscreen_mode(pp, mode, width, height);
}

// Each failure gives up one feature and tries again. A window goes from flip-ex with hardware
// vertex processing to discard with hardware, then to discard with software. Fullscreen uses
// discard from the start and so has two attempts. d3d_use_flipex stays cleared, which keeps later
// resets on discard.
static bool create_device(HWND window, D3DPRESENT_PARAMETERS& pp, D3DDISPLAYMODEEX& mode) {
  DWORD behaviour = D3DCREATE_HARDWARE_VERTEXPROCESSING;
  HRESULT hr;
  while (FAILED(hr = d3d_object->CreateDeviceEx(0, D3DDEVTYPE_HAL, window, behaviour, &pp,
                                                isFullscreen ? &mode : nullptr, &d3d))) {
    d3d = nullptr;
    start_up_stop_point();  // the window destroyed from outside meanwhile: no retry, no error
    if (d3d_use_flipex && !isFullscreen) {
      debug("failed FLIPEX, trying DISCARD");
      d3d_use_flipex = false;
      pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    } else if (behaviour == D3DCREATE_HARDWARE_VERTEXPROCESSING) {
      debug("failed HARDWARE_VERTEXPROCESSING, trying software one");
      behaviour = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    } else {
      debug("error creating d3d device, code %08X", unsigned(hr));
      return false;
    }
  }
  return true;
}

static char adapter_description[512];

static void read_adapter_description() {
  D3DADAPTER_IDENTIFIER9 id;
  adapter_description[0] = 0;
  if (FAILED(d3d_object->GetAdapterIdentifier(0, 0, &id))) return;
  memcpy(adapter_description, id.Description, sizeof adapter_description);
  debug("adapter: %s (%s)", id.Description, id.Driver);
}

const char* d3d_adapter_description() { return adapter_description; }

// Sized from d3d_wd and d3d_ht, which must be set first. If the depth surface fails, the colour
// surface stays until close_d3d or the next reset releases it.
static bool create_scene_surfaces() {
  HRESULT hr;
  if (!d3d_no_scene_target) {
    hr = d3d->CreateRenderTarget(UINT(d3d_wd), UINT(d3d_ht), D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                 &scene_color_surface, nullptr);
    if (FAILED(hr)) {
      scene_color_surface = nullptr;
      debug("FAILED to create scene render target surface (code 0x%08X)", unsigned(hr));
      return false;
    }
  }
  hr = d3d->CreateDepthStencilSurface(UINT(d3d_wd), UINT(d3d_ht), D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                      &scene_depth_surface, nullptr);
  if (FAILED(hr)) {
    scene_depth_surface = nullptr;
    debug("FAILED to create scene z-buffer surface (code 0x%08X)", unsigned(hr));
    return false;
  }
  return true;
}

static void release_scene_surfaces() {
  release_and_null(scene_depth_surface);
  release_and_null(scene_color_surface);
}

static IDirect3DQuery9* create_event_query() {
  IDirect3DQuery9* q = nullptr;
  return SUCCEEDED(d3d->CreateQuery(D3DQUERYTYPE_EVENT, &q)) ? q : nullptr;
}

// Frame queries start issued so that the first frames find them signalled.
static void create_queries() {
  for (IDirect3DQuery9*& q : frame_queries) {
    q = create_event_query();
    if (q) q->Issue(D3DISSUE_END);
  }
  frame_query_index = 0;
  flush_query = create_event_query();
}

static void release_queries() {
  for (IDirect3DQuery9*& q : frame_queries) release_and_null(q);
  release_and_null(flush_query);
}

static void set_default_sampler_states() {
  for (DWORD s = 0; s < 16; s++) {
    set_texture_filter(int(s), true);
    set_texture_address(int(s), 1, 1, 1);
  }
}

// Closes any earlier device first, and a failure at any later step closes what was made. For a
// window, width and height must be its client size: they are recorded as the back-buffer size but
// not handed to Direct3D.
bool init_d3d(HWND window, int width, int height) {
  close_d3d();
  d3d_present_status = 0;
  if (FAILED(Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d_object))) {
    d3d_object = nullptr;
    return false;
  }
  // Set on each start, so that a fallback taken by an earlier device does not bind this one.
  d3d_use_flipex = true;
  D3DPRESENT_PARAMETERS pp;
  D3DDISPLAYMODEEX mode;
  fill_present_params(pp, mode, width, height);
  if (!create_device(window, pp, mode)) {
    close_d3d();
    return false;
  }
  d3d_wd = width, d3d_ht = height;
  d3d_backbuffer_format = pp.BackBufferFormat;
  debug("starting d3d in %dx%d", d3d_wd, d3d_ht);
  read_adapter_description();
  if (!create_scene_surfaces()) {
    close_d3d();
    return false;
  }
  create_queries();
  set_default_sampler_states();
  load_shader_compiler();
  debug("init d3d ok (%dx%d)", d3d_wd, d3d_ht);
  return true;
}

// Objects made from the device go first, then the device, then the interface that created it.
// init_d3d calls this before starting and after a failure, so each step has to cope with a null or
// half-prepared device.
void close_d3d() {
  debug("close d3d");
  release_front_buffer_capture();
  release_queries();
  release_all_textures();
  release_all_buffers();
  release_vdecl_cache();
  close_shaders();
  release_scene_surfaces();
  release_and_null(d3d);
  release_and_null(d3d_object);
}

// False means that nothing was drawn and the caller can try again later. The query index moves
// only after a drawn frame: frame 0 issues query 0, frame 1 query 1, and frame 2 tests query 0
// again. So frame 2 starts only when the GPU has finished frame 0, and the CPU never blocks here
// for it.
bool render_d3d(float t) {
  ProfilerBlock block("render_d3d", D3D_BLOCK_COLOR);
  if (!d3d) return false;
  IDirect3DQuery9* query = frame_queries[frame_query_index];
  if (d3d_limit_buffered_frames && query) {
    HRESULT hr = query->GetData(nullptr, 0, D3DGETDATA_FLUSH);
    if (hr == S_FALSE || hr == D3DERR_DEVICELOST) return false;
  }
  if (d3d_present_status != 0) return false;
  before_render_scene();
  if (FAILED(d3d->BeginScene())) return false;
  set_cull_mode(1);
  d3d->SetRenderState(D3DRS_LIGHTING, FALSE);
  d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d3d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  render_scene(t);
  d3d->EndScene();
  // Issued even while the limit is off, so that the queries are current when it is switched on.
  if (query) query->Issue(D3DISSUE_END);
  frame_query_index ^= 1;
  return true;
}

// Without wait, a busy GPU gives D3DERR_WASSTILLDRAWING: the result is false but the status is
// kept, so the present can be repeated. S_PRESENT_OCCLUDED returns true, yet as a non-zero status
// it stops render_d3d until a later present or check_d3d_device brings back 0.
bool present_frame(bool wait) {
  ProfilerBlock block("present_frame", D3D_BLOCK_COLOR);
  if (!d3d) return false;
  HRESULT hr = d3d->PresentEx(nullptr, nullptr, nullptr, nullptr, wait ? 0 : DWORD(D3DPRESENT_DONOTWAIT));
  if (hr != D3DERR_WASSTILLDRAWING) d3d_present_status = hr;
  return SUCCEEDED(hr);
}

// True does not promise that frames will be drawn: for an occluded window the status keeps its
// value and render_d3d may still refuse. A mode change forces a reset at the current size.
bool check_d3d_device() {
  if (!d3d) return false;
  HRESULT hr = d3d->CheckDeviceState(app_hwnd);
  if (hr == S_OK) {
    d3d_present_status = 0;
    return true;
  }
  if (hr == S_PRESENT_OCCLUDED) return true;
  if (hr == S_PRESENT_MODE_CHANGED) {
    debug("mode changed, calling resize_d3d()");
    return resize_d3d(d3d_wd, d3d_ht, isFullscreen, true);
  }
  fatal("Critical Direct3D failure (code %08X)", unsigned(hr));
}

// What a reset requires to be released; it stays released until a reset succeeds.
static void release_for_reset() {
  unbind_buffers();
  release_screen_textures();
  release_queries();
  release_scene_surfaces();
}

static bool reset_device(int width, int height, bool fullscreen) {
  debug("=== resizing d3d to %dx%d %s", width, height, fullscreen ? "fullscreen" : "windowed");
  release_for_reset();
  // Must come before fill_present_params, which reads this global.
  isFullscreen = fullscreen;
  D3DPRESENT_PARAMETERS pp;
  D3DDISPLAYMODEEX mode;
  fill_present_params(pp, mode, width, height);
  // In a window the size comes back as 0, so the requested one is set explicitly.
  pp.BackBufferWidth = UINT(width);
  pp.BackBufferHeight = UINT(height);
  HRESULT hr = d3d->ResetEx(&pp, fullscreen ? &mode : nullptr);
  if (hr != S_OK) {
    debug("Reset failed (code 0x%08X)", unsigned(hr));
    // Makes the next windowed attempt use discard. d3d_wd and d3d_ht still hold the old size at
    // this point.
    if (!fullscreen) d3d_use_flipex = false;
    return false;
  }
  d3d_present_status = 0;
  // The new size must be stored before create_scene_surfaces reads it; the scene is told last,
  // when everything has been recreated.
  d3d_wd = width, d3d_ht = height;
  d3d_backbuffer_format = pp.BackBufferFormat;
  recreate_screen_textures();
  if (!create_scene_surfaces()) {
    debug("failed to recreate scene RT");
    return false;
  }
  create_queries();
  set_default_sampler_states();
  debug("resized d3d to %dx%d %s", d3d_wd, d3d_ht, fullscreen ? "fullscreen" : "windowed");
  scene_after_screen_resize();
  return true;
}

// After a fatal error no reset starts: the close will free the device.
bool resize_d3d(int width, int height, bool fullscreen, bool force) {
  if (d3d_resizing || fatal_error_happened) return false;
  // Refuses a resize requested while another is running. The destructor clears the flag on every
  // return below.
  struct Guard {
    Guard() { d3d_resizing = true; }
    ~Guard() { d3d_resizing = false; }
  } guard;
  if (!d3d) return false;
  // An empty window keeps the current size: 0x600 becomes d3d_wd x d3d_ht, and without force or a
  // switch of mode the next line then returns true with no reset.
  if (!fullscreen && (width == 0 || height == 0)) width = d3d_wd, height = d3d_ht;
  if (!force && width == d3d_wd && height == d3d_ht && fullscreen == isFullscreen) return true;
  return reset_device(width, height, fullscreen);
}

// Shows the splash outside the normal frame path: neither the frame queries nor d3d_present_status
// are consulted or changed, and Present may block. d3d is tested after the poll, so that changes
// made by message handling are seen.
void render_immediate_frame() {
  poll_window_messages();
  if (!d3d || fatal_error_happened) return;
  if (SUCCEEDED(d3d->BeginScene())) {
    set_cull_mode(1);
    render_splash();
    d3d->EndScene();
  }
  d3d->Present(nullptr, nullptr, nullptr, nullptr);
}
