/*
 * Checks a Direct3D 9Ex device and its adapter object from the caller's side: clears, presenting,
 * resets, argument checks, reference counts, copies, and mode and format queries. The RenderTest
 * fixture supplies dev, d3d, window, params and backBuffer. Tests about pixels paint first, then
 * fetch the surface with readBack and compare 0xAARRGGBB values. The two tests at the end release
 * the device themselves, so they must drop the back buffer first and null the fixture's pointers.
 */
#include <cstring>

#include "gl.h"
#include "glContext.h"
#include "render_fixture.h"

namespace {

using DeviceTest = RenderTest;

TEST_F(DeviceTest, ClearFillsTheBackBuffer) {
  // The four channels all differ (80, FF, 40, 20), so swapped red and blue or an alpha forced to
  // FF would show.
  ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80FF4020, 1.f, 0), D3D_OK);
  std::vector<uint32_t> img = readBack(backBuffer);
  // Checked before the loop, which would pass an empty image without comparing anything.
  ASSERT_EQ(img.size(), size_t(W * H));
  for (uint32_t p : img) ASSERT_EQ(p, 0x80FF4020u);
}

TEST_F(DeviceTest, ClearRectanglesStayInsideTheViewport) {
  // Black goes down before the viewport shrinks, because a clear without rectangles is limited to
  // the viewport too.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0);
  D3DVIEWPORT9 vp = {8, 4, 32, 20, 0.f, 1.f};
  ASSERT_EQ(dev->SetViewport(&vp), D3D_OK);
  D3DRECT r = {0, 0, 16, 10};  // only [8,16) x [4,10) lies inside the viewport
  // The rectangle counts from the target's corner, not the viewport's. Taken relative to the
  // viewport it would fill [8,24) x [4,14) instead.
  ASSERT_EQ(dev->Clear(1, &r, D3DCLEAR_TARGET, 0xFF00FF00, 1.f, 0), D3D_OK);
  std::vector<uint32_t> img = readBack(backBuffer);
  for (UINT y = 0; y < H; ++y)
    for (UINT x = 0; x < W; ++x) {
      bool inside = x >= 8 && x < 16 && y >= 4 && y < 10;
      ASSERT_EQ(pixel(img, x, y), inside ? 0xFF00FF00u : 0xFF000000u) << x << "," << y;
    }
}

TEST_F(DeviceTest, ClearIgnoresWriteMasksAndKeepsThem) {
  // OpenGL's clear obeys the colour write mask and Direct3D's does not, so the mask has to be
  // lifted for the clear without losing the value the caller set.
  dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
  ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.f, 0), D3D_OK);
  EXPECT_EQ(readBack(backBuffer)[0], 0xFF123456u);
  // Starts at 1 so that a getter that writes nothing cannot pass for the expected 0.
  DWORD mask = 1;
  dev->GetRenderState(D3DRS_COLORWRITEENABLE, &mask);
  EXPECT_EQ(mask, 0u);
}

TEST_F(DeviceTest, PresentKeepsTheFrameForFrontBufferCapture) {
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.f, 0);
  ASSERT_EQ(dev->PresentEx(nullptr, nullptr, nullptr, nullptr, D3DPRESENT_DONOTWAIT), S_OK);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.f, 0);  // the next frame does not show
  // The first field must hold the structure's size, or the query is refused.
  D3DDISPLAYMODEEX mode = {sizeof mode, 0, 0, 0, D3DFMT_UNKNOWN, D3DSCANLINEORDERING_UNKNOWN};
  ASSERT_EQ(d3d->GetAdapterDisplayModeEx(0, &mode, nullptr), D3D_OK);
  ASSERT_GE(mode.Width, W);
  // The capture surface has to be as large as the display mode, not the window, since front buffer
  // data covers the whole screen.
  IDirect3DSurface9* cap = nullptr;
  ASSERT_EQ(dev->CreateOffscreenPlainSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &cap,
                                             nullptr),
            D3D_OK);
  ASSERT_EQ(dev->GetFrontBufferData(0, cap), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(cap->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  // Pitch is in bytes and may exceed four times the width, so the step to row y is made on a byte
  // pointer before the cast to pixels.
  auto row = [&](UINT y) { return reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch); };
  // Blue is the presented frame. Red here would mean that the capture read the back buffer,
  // already cleared for the next frame.
  EXPECT_EQ(row(0)[0], 0xFF0000FFu);
  EXPECT_EQ(row(H - 1)[W - 1], 0xFF0000FFu);
  EXPECT_EQ(row(H)[W], 0u);  // outside the window
  cap->UnlockRect();
  cap->Release();
}

TEST_F(DeviceTest, ResetResizesTheBackBufferAndRestoresDefaults) {
  // Moved off the default, D3DCULL_CCW, so that the check after the reset passes only if the reset
  // put it back.
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // A copy, because ResetEx writes the size it took back into the structure it is given.
  D3DPRESENT_PARAMETERS p = params;
  p.BackBufferWidth = 40;
  p.BackBufferHeight = 30;
  ASSERT_EQ(dev->ResetEx(&p, nullptr), D3D_OK);
  // Fetched anew, since the fixture's backBuffer was obtained before the reset.
  IDirect3DSurface9* bb = nullptr;
  ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
  D3DSURFACE_DESC d;
  bb->GetDesc(&d);
  EXPECT_EQ(d.Width, 40u);
  EXPECT_EQ(d.Height, 30u);
  D3DVIEWPORT9 vp;
  dev->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 40u);
  DWORD cull = 0;
  dev->GetRenderState(D3DRS_CULLMODE, &cull);
  EXPECT_EQ(cull, DWORD(D3DCULL_CCW));
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040, 1.f, 0);
  std::vector<uint32_t> img = readBack(bb);
  EXPECT_EQ(img.size(), 40u * 30u);
  // The last pixel is (39, 29): the clear reaches the far corner of the new size.
  EXPECT_EQ(img.back(), 0xFF203040u);
  bb->Release();
}

// A back buffer of no width or no height takes the window's (64 x 48, not
// square, so that no swap of the two passes).
TEST_F(DeviceTest, AZeroSizeBackBufferTakesTheWindowsSize) {
  // The mixed cases show that each dimension is replaced on its own: 0 x 30 becomes 64 x 30, and
  // 40 x 0 becomes 40 x 48.
  const struct {
    UINT w, h;            // asked for
    UINT takenW, takenH;  // the back buffer's
  } cases[] = {{0, 0, W, H}, {0, 30, W, 30}, {40, 0, 40, H}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    // Copied afresh for each case, or the size written back by one reset would be asked for in the
    // next.
    D3DPRESENT_PARAMETERS p = params;
    p.BackBufferWidth = c.w;
    p.BackBufferHeight = c.h;
    ASSERT_EQ(dev->ResetEx(&p, nullptr), D3D_OK);
    EXPECT_EQ(p.BackBufferWidth, c.takenW);
    EXPECT_EQ(p.BackBufferHeight, c.takenH);
    IDirect3DSurface9* bb = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    D3DSURFACE_DESC d;
    bb->GetDesc(&d);
    EXPECT_EQ(d.Width, c.takenW);
    EXPECT_EQ(d.Height, c.takenH);
    bb->Release();
  }
}

// A reset to full screen switches to the display mode the device chose among
// the adapter's modes (exclusive full screen), not to the desktop as it is;
// without a mode it takes the desktop, and windowed leaves full screen.
TEST_F(DeviceTest, ResetToFullScreenTakesTheChosenMode) {
  D3DDISPLAYMODEEX mode = {sizeof mode, 0, 0, 0, D3DFMT_UNKNOWN, D3DSCANLINEORDERING_UNKNOWN};
  D3DDISPLAYMODEFILTER filter = {sizeof filter, D3DFMT_X8R8G8B8, D3DSCANLINEORDERING_PROGRESSIVE};
  // Takes the first listed mode. The same structure then goes to the one reset that names a mode.
  ASSERT_EQ(d3d->EnumAdapterModesEx(0, &filter, 0, &mode), D3D_OK);
  const struct {
    const char* what;
    bool windowed, withMode;
    Uint32 fullscreen;  // the window's full-screen flags after the reset
  } cases[] = {{"full screen in the chosen mode", false, true, SDL_WINDOW_FULLSCREEN},
               {"windowed", true, false, 0},
               {"full screen without a mode", false, false, SDL_WINDOW_FULLSCREEN_DESKTOP}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    D3DPRESENT_PARAMETERS p = params;
    p.Windowed = c.windowed;
    ASSERT_EQ(dev->ResetEx(&p, c.withMode ? &mode : nullptr), D3D_OK);
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit plus one more. Masking
    // with it keeps both, so a chosen mode, a desktop full screen and a window give three
    // different values.
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, c.fullscreen);
  }
}

// Scenes do not nest. The refused second BeginScene must leave the first scene open, or the last
// EndScene would fail.
TEST_F(DeviceTest, SceneBracketsPair) {
  EXPECT_EQ(dev->EndScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->BeginScene(), D3D_OK);
  EXPECT_EQ(dev->BeginScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->EndScene(), D3D_OK);
}

TEST_F(DeviceTest, InvalidCallsAreRefusedWithoutHarm) {
  IDirect3DSurface9* rt = nullptr;
  ASSERT_EQ(dev->CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &rt, nullptr), D3D_OK);
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex, nullptr), D3D_OK);
  // The calls run in the order listed while the array is being filled; the loop below only
  // compares the stored results. Refused creations are handed &tex and &rt, which are used again
  // afterwards, so a refusal must leave those pointers as they were.
  struct Case {
    const char* what;
    HRESULT hr;
  } cases[] = {
      {"no target 0", dev->SetRenderTarget(0, nullptr)},
      {"target slot 4", dev->SetRenderTarget(4, rt)},
      {"depth clear without depth", dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.f, 0)},
      {"sampler 16", dev->SetTexture(16, tex)},
      {"sampler 31", dev->SetTexture(31, tex)},
      {"sampler 256", dev->SetTexture(D3DDMAPSAMPLER, tex)},
      {"sampler 261", dev->SetTexture(D3DVERTEXTEXTURESAMPLER3 + 1, tex)},
      {"sampler state 300", dev->SetSamplerState(300, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR)},
      {"render state 500", dev->SetRenderState(D3DRENDERSTATETYPE(500), 1)},
      {"lock default texture", tex->LockRect(0, nullptr, nullptr, 0)},
      {"level 1 of 1", tex->UnlockRect(1)},
      {"unmatched unlock", rt->UnlockRect()},
      {"managed pool", dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr)},
      {"depth as render target", dev->CreateRenderTarget(8, 8, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, 0, &rt, nullptr)},
      {"viewport outside", [&] {
         // 60 + 10 = 70 ends past the 64-pixel-wide target.
         D3DVIEWPORT9 v = {60, 0, 10, 10, 0.f, 1.f};
         return dev->SetViewport(&v);
       }()},
      {"read back into a GPU surface", dev->GetRenderTargetData(backBuffer, rt)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.hr, D3DERR_INVALIDCALL) << c.what;
  // Valid slots are 0 to 15 and the four vertex samplers, 257 to 260. The refused 16, 256 and 261
  // lie right beside them, and these calls take one slot from each range.
  EXPECT_EQ(dev->SetTexture(D3DVERTEXTEXTURESAMPLER0, tex), D3D_OK);
  EXPECT_EQ(dev->SetTexture(15, tex), D3D_OK);
  // Unbinding gives back the device's references. The counts of 0 below also show that no refused
  // call kept one.
  EXPECT_EQ(dev->SetTexture(15, nullptr), D3D_OK);
  EXPECT_EQ(dev->SetTexture(D3DVERTEXTEXTURESAMPLER0, nullptr), D3D_OK);
  EXPECT_EQ(tex->Release(), 0u);
  EXPECT_EQ(rt->Release(), 0u);
}

TEST_F(DeviceTest, SystemMemoryTheHeapCannotHoldIsRefusedWithoutHarm) {
  // 16384 x 16384 four-float texels are 4 GiB, more than the low heap can ever give.
  IDirect3DTexture9* tex = nullptr;
  // The top level alone is 2^14 x 2^14 x 16 = 2^32 bytes, which a 32-bit byte count would turn
  // into 0.
  EXPECT_EQ(dev->CreateTexture(16384, 16384, 0, 0, D3DFMT_A32B32G32R32F, D3DPOOL_SYSTEMMEM, &tex, nullptr),
            E_OUTOFMEMORY);
  EXPECT_EQ(tex, nullptr);
  IDirect3DSurface9* surface = nullptr;
  EXPECT_EQ(dev->CreateOffscreenPlainSurface(16384, 16384, D3DFMT_A32B32G32R32F, D3DPOOL_SYSTEMMEM, &surface, nullptr),
            E_OUTOFMEMORY);
  EXPECT_EQ(surface, nullptr);
  // A small texture still works, so the refusals left the device usable.
  ASSERT_EQ(dev->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &tex, nullptr), D3D_OK);
  EXPECT_EQ(tex->Release(), 0u);
}

TEST_F(DeviceTest, BoundResourcesStayAliveUntilUnbound) {
  IDirect3DSurface9* rt = nullptr;
  ASSERT_EQ(dev->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &rt, nullptr), D3D_OK);
  ASSERT_EQ(dev->SetRenderTarget(1, rt), D3D_OK);
  EXPECT_EQ(rt->Release(), 1u);  // the device's reference
  IDirect3DSurface9* got = nullptr;
  // The getter adds a reference for the caller: the count goes from 1 to 2, and back to 1 with
  // got->Release().
  ASSERT_EQ(dev->GetRenderTarget(1, &got), D3D_OK);
  EXPECT_EQ(got, rt);
  EXPECT_EQ(got->Release(), 1u);
  // Drops the last reference, so rt must not be used from here on. Unlike slot 0, slot 1 may be
  // emptied.
  EXPECT_EQ(dev->SetRenderTarget(1, nullptr), D3D_OK);
  EXPECT_EQ(dev->GetRenderTarget(1, &got), D3DERR_NOTFOUND);
}

TEST_F(DeviceTest, StretchRectScalesBetweenTargets) {
  IDirect3DSurface9* small = nullptr;
  ASSERT_EQ(dev->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &small, nullptr), D3D_OK);
  dev->SetRenderTarget(0, small);
  D3DRECT left = {0, 0, 2, 4};
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.f, 0);
  dev->Clear(1, &left, D3DCLEAR_TARGET, 0xFFFF0000, 1.f, 0);
  // The 4 x 4 source grows 8 times across and 4 times down, so the colour border at column 2 lands
  // at 2 x 8 = 16. Point filtering keeps it sharp between pixels 15 and 16.
  RECT dst = {0, 0, 32, 16};
  ASSERT_EQ(dev->StretchRect(small, nullptr, backBuffer, &dst, D3DTEXF_POINT), D3D_OK);
  std::vector<uint32_t> img = readBack(backBuffer);
  EXPECT_EQ(pixel(img, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(pixel(img, 15, 15), 0xFFFF0000u);
  EXPECT_EQ(pixel(img, 16, 0), 0xFF0000FFu);
  EXPECT_EQ(pixel(img, 31, 15), 0xFF0000FFu);
  EXPECT_EQ(dev->StretchRect(small, nullptr, small, nullptr, D3DTEXF_POINT), D3DERR_INVALIDCALL);
  // The surface is still bound as target 0, so this gives up the test's reference, not the
  // device's.
  small->Release();
}

TEST_F(DeviceTest, AdapterReportsModesAndFormats) {
  D3DDISPLAYMODEEX desk = {sizeof desk, 0, 0, 0, D3DFMT_UNKNOWN, D3DSCANLINEORDERING_UNKNOWN};
  ASSERT_EQ(d3d->GetAdapterDisplayModeEx(0, &desk, nullptr), D3D_OK);
  // Asks for the desktop's own format, so that at least one mode must match.
  D3DDISPLAYMODEFILTER filter = {sizeof filter, desk.Format, D3DSCANLINEORDERING_PROGRESSIVE};
  UINT n = d3d->GetAdapterModeCountEx(0, &filter);
  ASSERT_GE(n, 1u);
  D3DDISPLAYMODEEX m = {sizeof m, 0, 0, 0, D3DFMT_UNKNOWN, D3DSCANLINEORDERING_UNKNOWN};
  EXPECT_EQ(d3d->EnumAdapterModesEx(0, &filter, 0, &m), D3D_OK);
  EXPECT_GT(m.Width, 0u);
  // Valid indices run from 0 to n - 1, so n is the first one refused.
  EXPECT_EQ(d3d->EnumAdapterModesEx(0, &filter, n, &m), D3DERR_INVALIDCALL);
  D3DDISPLAYMODEEX wrongSize = {12, 0, 0, 0, D3DFMT_UNKNOWN, D3DSCANLINEORDERING_UNKNOWN};
  EXPECT_EQ(d3d->GetAdapterDisplayModeEx(0, &wrongSize, nullptr), D3DERR_INVALIDCALL);
  D3DADAPTER_IDENTIFIER9 id;
  ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
  // The adapter's texts are OpenGL's own strings; glGetString needs a current context, which the
  // fixture's device provides.
  EXPECT_STREQ(id.Description, reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  EXPECT_STREQ(id.Driver, reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
  EXPECT_EQ(d3d->GetAdapterIdentifier(1, 0, &id), D3DERR_INVALIDCALL);
  struct FormatCase {
    DWORD usage;
    D3DFORMAT format;
    HRESULT expected;
  } cases[] = {
      {D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3DFMT_A16B16G16R16F, D3D_OK},
      {D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3DFMT_G16R16F, D3D_OK},
      {D3DUSAGE_RENDERTARGET, D3DFMT_L8, D3DERR_NOTAVAILABLE},
      {D3DUSAGE_RENDERTARGET, D3DFMT_DXT1, D3DERR_NOTAVAILABLE},
      {D3DUSAGE_QUERY_VERTEXTEXTURE, D3DFMT_R32F, D3D_OK},
      {D3DUSAGE_QUERY_VERTEXTEXTURE, D3DFMT_A32B32G32R32F, D3D_OK},
      {D3DUSAGE_QUERY_VERTEXTEXTURE, D3DFMT_D24S8, D3DERR_NOTAVAILABLE},
      {0, D3DFORMAT(999), D3DERR_NOTAVAILABLE},
  };
  for (const FormatCase& c : cases)
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, D3DRTYPE_TEXTURE, c.format),
              c.expected)
        << c.format;
}

TEST_F(DeviceTest, DeviceStateAndTextureMemory) {
  EXPECT_EQ(dev->CheckDeviceState(window), S_OK);
  EXPECT_GT(dev->GetAvailableTextureMem(), 0u);
}

}  // namespace

namespace {

// A released device leaves no context current: EGL destroys a current context
// only once it is no longer current, so it lived on with all it held.
TEST_F(DeviceTest, AReleasedDeviceLeavesNoContextCurrent) {
  // Shows that a context was current to begin with, so the false at the end is the release's
  // doing.
  EXPECT_TRUE(gl_context_current());
  backBuffer->Release();
  backBuffer = nullptr;
  EXPECT_EQ(dev->Release(), 0u);
  dev = nullptr;
  EXPECT_FALSE(gl_context_current());
}

TEST_F(DeviceTest, ShadersMayOutliveTheDevice) {
  useShaders("float4 vsh(float4 p : POSITION) : POSITION { return p; }\n"
             "float4 psh() : COLOR0 { return float4(1, 1, 1, 1); }\n");
  IDirect3DVertexShader9* vs = nullptr;
  ASSERT_EQ(dev->GetVertexShader(&vs), D3D_OK);
  dev->SetFVF(D3DFVF_XYZ);
  // The vertex shader passes positions through, so these are clip coordinates already. The stride
  // of 12 is three floats.
  const float tri[3][3] = {{-1, 1, 0}, {1, 1, 0}, {-1, -1, 0}};
  ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, 12), D3D_OK);  // links a program
  backBuffer->Release();
  backBuffer = nullptr;
  EXPECT_EQ(dev->Release(), 0u);
  dev = nullptr;
  // The shader goes last, after the device and with it the context, so its destruction can rely on
  // neither.
  EXPECT_EQ(vs->Release(), 0u);
}

}  // namespace
