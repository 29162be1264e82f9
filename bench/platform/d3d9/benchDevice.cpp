/*
 * Brings up a hidden window, a Direct3D 9Ex device on it and a shader pair compiled from one
 * source, and takes them down again. Opening fills the caller's struct step by step and returns
 * false at the first failure, leaving there what was already made. Closing skips null device,
 * interface and window pointers, so callers run it after a failed open as well.
 */
#include "benchDevice.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "d3dcompiler.h"

namespace {

bool bind_shaders(IDirect3DDevice9Ex* dev, const char* source) {
  IDirect3DVertexShader9* vs = nullptr;
  IDirect3DPixelShader9* ps = nullptr;
  for (bool pixel : {false, true}) {
    D3D_SHADER_MACRO macros[] = {{pixel ? "PSH" : "VSH", " 1"}, {nullptr, nullptr}};
    ID3DBlob* code = nullptr;
    D3DCompile(source, strlen(source), "bench.hlsl", macros, nullptr, pixel ? "psh" : "vsh",
               pixel ? "ps_3_0" : "vs_3_0", 0, 0, &code, nullptr);
    // The pointer for this stage then stays null, which makes the function return false.
    if (!code) break;
    const DWORD* words = static_cast<const DWORD*>(code->GetBufferPointer());
    if (pixel) dev->CreatePixelShader(words, &ps);
    else dev->CreateVertexShader(words, &vs);
    code->Release();
  }
  dev->SetVertexShader(vs);
  dev->SetPixelShader(ps);
  // Drops the creation references only; the device holds its own on the shaders that are bound.
  for (IUnknown* u : {static_cast<IUnknown*>(vs), static_cast<IUnknown*>(ps)})
    if (u) u->Release();
  return vs && ps;
}

}  // namespace

bool open_bench_device(BenchDevice& bench, UINT width, UINT height, const char* source) {
  // The last argument, 0, keeps a video driver already set in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  bench.window = SDL_CreateWindow("bench", 0, 0, int(width), int(height), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!bench.window || Direct3DCreate9Ex(D3D_SDK_VERSION, &bench.d3d) != D3D_OK) return false;
  D3DPRESENT_PARAMETERS p = {};
  p.BackBufferWidth = width;
  p.BackBufferHeight = height;
  p.Windowed = TRUE;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  if (bench.d3d->CreateDeviceEx(0, D3DDEVTYPE_HAL, bench.window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, nullptr,
                                &bench.dev) != D3D_OK)
    return false;
  return bind_shaders(bench.dev, source);
}

void close_bench_device(BenchDevice& bench) {
  if (bench.dev) bench.dev->Release();
  if (bench.d3d) bench.d3d->Release();
  if (bench.window) SDL_DestroyWindow(bench.window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  bench = {};
}
