// A headless device for the render-layer tests: SDL's offscreen driver (unless
// another is chosen), a hidden GL window, a device with a back buffer of the
// requested size, and read-back helpers.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "d3d9.h"
#include "d3dcompiler.h"

class RenderTest : public ::testing::Test {
 protected:
  static constexpr UINT W = 64, H = 48;

  void SetUp() override {
    // Video is brought up once for the process: reconnecting to an X server for
    // every test is slow and, under Xvfb, now and then refused.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
      ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    window = SDL_CreateWindow("render test", 0, 0, int(W), int(H), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d), D3D_OK);
    params = {};
    params.BackBufferWidth = W;
    params.BackBufferHeight = H;
    params.BackBufferFormat = D3DFMT_A8R8G8B8;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.Windowed = TRUE;
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    ASSERT_EQ(d3d->CreateDeviceEx(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, nullptr,
                                  &dev),
              D3D_OK);
    ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
  }

  void TearDown() override {
    if (backBuffer) backBuffer->Release();
    if (dev) {
      EXPECT_EQ(dev->Release(), 0u);
    }
    if (d3d) d3d->Release();
    if (window) SDL_DestroyWindow(window);
  }

  // The texels of a render target, row 0 at the top, copied through a
  // system-memory surface as the engine reads targets back.
  template <class T = uint32_t>
  std::vector<T> readBack(IDirect3DSurface9* rt) {
    D3DSURFACE_DESC d;
    rt->GetDesc(&d);
    IDirect3DSurface9* sys = nullptr;
    std::vector<T> out;
    if (dev->CreateOffscreenPlainSurface(d.Width, d.Height, d.Format, D3DPOOL_SYSTEMMEM, &sys, nullptr) != D3D_OK)
      return out;
    D3DLOCKED_RECT lr;
    if (dev->GetRenderTargetData(rt, sys) == D3D_OK && sys->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
      size_t rowBytes = d.Width * (lr.Pitch / d.Width);
      out.resize(rowBytes / sizeof(T) * d.Height);
      for (UINT y = 0; y < d.Height; ++y)
        memcpy(reinterpret_cast<uint8_t*>(out.data()) + y * rowBytes, static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch,
               rowBytes);
      sys->UnlockRect();
    }
    sys->Release();
    return out;
  }

  // Compiles "vsh" and "psh" of an HLSL source and binds the pair.
  void useShaders(const char* source) {
    ID3DBlob* blobs[2] = {};
    const char* entries[2] = {"vsh", "psh"};
    const char* profiles[2] = {"vs_3_0", "ps_3_0"};
    for (int i = 0; i < 2; ++i) {
      ID3DBlob* errors = nullptr;
      D3D_SHADER_MACRO macros[] = {{i ? "PSH" : "VSH", " 1"}, {nullptr, nullptr}};
      HRESULT hr = D3DCompile(source, strlen(source), "test.hlsl", macros, nullptr, entries[i], profiles[i], 0, 0,
                              &blobs[i], &errors);
      ASSERT_EQ(hr, S_OK) << (errors ? static_cast<char*>(errors->GetBufferPointer()) : "");
      if (errors) errors->Release();
    }
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_EQ(dev->CreateVertexShader(static_cast<DWORD*>(blobs[0]->GetBufferPointer()), &vs), D3D_OK);
    ASSERT_EQ(dev->CreatePixelShader(static_cast<DWORD*>(blobs[1]->GetBufferPointer()), &ps), D3D_OK);
    blobs[0]->Release();
    blobs[1]->Release();
    dev->SetVertexShader(vs);
    dev->SetPixelShader(ps);
    vs->Release();
    ps->Release();
  }

  uint32_t pixel(const std::vector<uint32_t>& img, UINT x, UINT y, UINT width = W) { return img[y * width + x]; }

  SDL_Window* window = nullptr;
  IDirect3D9Ex* d3d = nullptr;
  IDirect3DDevice9Ex* dev = nullptr;
  IDirect3DSurface9* backBuffer = nullptr;
  D3DPRESENT_PARAMETERS params = {};
};
