// Screenshots of what the desktop shows: the front buffer is copied into a
// system-memory surface of the desktop's size and the part covered by the
// window's client area is handed out locked, until the next capture or release.
#include <SDL2/SDL.h>

#include "d3d_device.h"
#include "window.h"

static IDirect3DSurface9* capture_surface;

void release_front_buffer_capture() {
  if (!capture_surface) return;
  capture_surface->UnlockRect();
  capture_surface->Release();
  capture_surface = nullptr;
}

static int imin(int a, int b) { return a < b ? a : b; }
static int imax(int a, int b) { return a > b ? a : b; }

uint8_t* capture_front_buffer(int& width, int& height, int& pitch) {
  release_front_buffer_capture();
  D3DDISPLAYMODEEX desktop = {sizeof desktop, 0, 0, 0, D3DFMT_UNKNOWN, D3DSCANLINEORDERING_UNKNOWN};
  if (!d3d || FAILED(d3d_object->GetAdapterDisplayModeEx(0, &desktop, nullptr))) return nullptr;
  int W = int(desktop.Width), H = int(desktop.Height);
  int x = 0, y = 0;
  SDL_GetWindowPosition(app_hwnd, &x, &y);
  int left = imax(x, 0), top = imax(y, 0);
  int w = imin(d3d_wd + imin(x, 0), W - left), h = imin(d3d_ht + imin(y, 0), H - top);
  if (w <= 0 || h <= 0) return nullptr;
  if (FAILED(d3d->CreateOffscreenPlainSurface(UINT(W), UINT(H), D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &capture_surface,
                                              nullptr))) {
    capture_surface = nullptr;
    return nullptr;
  }
  RECT r = {left, top, left + w, top + h};
  D3DLOCKED_RECT lr;
  if (FAILED(d3d->GetFrontBufferData(0, capture_surface)) ||
      FAILED(capture_surface->LockRect(&lr, &r, D3DLOCK_READONLY))) {
    capture_surface->Release();
    capture_surface = nullptr;
    return nullptr;
  }
  width = w, height = h, pitch = lr.Pitch;
  return static_cast<uint8_t*>(lr.pBits);
}
