/*
 * Draws small shapes and compares single pixels with what Direct3D 9's rules for rasterising,
 * culling, blending, and the alpha, depth, stencil and scissor tests call for. FlatDraw prepares
 * one shader pair, a matching vertex layout, the constants and a black target; its rect helper
 * turns a pixel rectangle into two triangles. Tests set render states first, since a state affects
 * only later draws, then draw and read the target back. One test also looks into the device's own
 * state, to see that a released surface is gone from its framebuffer sets.
 */
#include "device_state.h"
#include "render_fixture.h"

namespace {

using DrawTest = RenderTest;

// Positions come in pixels (top-left origin) and are turned into clip space with
// c0 = (2/W, -2/H, -1, 1), the way the engine's 2D shaders do; the pixel shader
// returns the vertex colour times c1.
const char flat_shader[] = R"(
float4 toClip : register(c0);
float4 tint : register(c1);
struct V { float4 pos : POSITION; float4 col : COLOR0; };
#ifdef VSH
V vsh(float3 p : POSITION, float4 c : COLOR0) {
  V o;
  o.pos = float4(p.xy * toClip.xy + toClip.zw, p.z, 1);
  o.col = c;
  return o;
}
#endif
#ifdef PSH
float4 psh(V i) : COLOR0 { return i.col * tint; }
#endif
)";

// Must match flat_decl byte for byte: three floats, then the colour at offset 12.
// sizeof(FlatVertex), 16, is the stride given to the draws.
struct FlatVertex {
  float x, y, z;
  D3DCOLOR color;
};

// D3DDECLTYPE_D3DCOLOR hands the shader red, green, blue and alpha as floats from 0 to 1, whatever
// the byte order in memory, so the shader can multiply it by the tint directly.
const D3DVERTEXELEMENT9 flat_decl[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    D3DDECL_END(),
};

// Leaves each test with shaders, declaration and constants bound, culling off and the back buffer
// black. A test that changes the tint or a state starts from these values.
class FlatDraw : public DrawTest {
 protected:
  void SetUp() override {
    // The base comes first, as it makes the device that the rest of the setup uses.
    DrawTest::SetUp();
    useShaders(flat_shader);
    ASSERT_EQ(dev->CreateVertexDeclaration(flat_decl, &decl), D3D_OK);
    dev->SetVertexDeclaration(decl);
    // With W = 64 and H = 48, x = 32 gives 32 * 2/64 - 1 = 0, the middle; y = 0 gives 1, the top
    // edge, and y = 48 gives -1, the bottom.
    float toClip[4] = {2.f / W, -2.f / H, -1.f, 1.f};
    float white[4] = {1, 1, 1, 1};
    dev->SetVertexShaderConstantF(0, toClip, 1);
    dev->SetPixelShaderConstantF(1, white, 1);
    // The default would cull counter-clockwise triangles, and most tests are not about winding.
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after an assertion in SetUp failed, when the declaration may
    // not exist yet. It is released before the base's teardown.
    if (decl) decl->Release();
    DrawTest::TearDown();
  }

  // A rectangle of pixels [x0, x1) x [y0, y1) as two triangles, Direct3D 9 style
  // (edges on pixel centres minus half a pixel).
  void rect(float x0, float y0, float x1, float y1, D3DCOLOR c, float z = 0.5f) {
    // For example, 3 to 7 becomes 2.5 to 6.5, which holds the centres of pixels 3, 4, 5 and 6.
    // Without the shift the edges would run through pixel centres.
    x0 -= 0.5f, y0 -= 0.5f, x1 -= 0.5f, y1 -= 0.5f;
    FlatVertex v[6] = {{x0, y0, z, c}, {x1, y0, z, c}, {x0, y1, z, c}, {x1, y0, z, c}, {x1, y1, z, c}, {x0, y1, z, c}};
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but goes on.
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(FlatVertex)), D3D_OK);
  }

  IDirect3DVertexDeclaration9* decl = nullptr;
};

TEST_F(FlatDraw, TriangleWithConstantsFromABuffer) {
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(dev->CreateVertexBuffer(3 * sizeof(FlatVertex), D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb, nullptr),
            D3D_OK);
  FlatVertex* v = nullptr;
  // An offset and size of 0 lock the whole buffer.
  ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&v), 0), D3D_OK);
  v[0] = {-0.5f, -0.5f, 0.5f, 0xFFFFFFFF};
  v[1] = {31.5f, -0.5f, 0.5f, 0xFFFFFFFF};
  v[2] = {-0.5f, 31.5f, 0.5f, 0xFFFFFFFF};
  ASSERT_EQ(vb->Unlock(), D3D_OK);
  // White times this gives red FF, green 0.5 * 255 = 127.5, stored as 80, and blue 00.
  float tint[4] = {1.f, 0.5f, 0.f, 1.f};
  dev->SetPixelShaderConstantF(1, tint, 1);
  dev->SetStreamSource(0, vb, 0, sizeof(FlatVertex));
  ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
  std::vector<uint32_t> img = readBack(backBuffer);
  // The slanted edge runs along x + y = 31. Pixels (30, 0) and (0, 30) lie just inside with a sum
  // of 30, and (20, 20) with 40 lies outside.
  EXPECT_EQ(pixel(img, 0, 0), 0xFFFF8000u);
  EXPECT_EQ(pixel(img, 30, 0), 0xFFFF8000u);
  EXPECT_EQ(pixel(img, 0, 30), 0xFFFF8000u);
  EXPECT_EQ(pixel(img, 20, 20), 0xFF000000u);  // beyond the hypotenuse
  EXPECT_EQ(pixel(img, 33, 0), 0xFF000000u);
  vb->Release();
}

TEST_F(FlatDraw, RectanglesLandOnExactPixels) {
  rect(3, 5, 7, 9, 0xFF00FF00);
  std::vector<uint32_t> img = readBack(backBuffer);
  // Goes beyond the rectangle on all four sides, so an edge off by one pixel either way is caught.
  for (UINT y = 0; y < 12; ++y)
    for (UINT x = 0; x < 12; ++x) {
      bool inside = x >= 3 && x < 7 && y >= 5 && y < 9;
      ASSERT_EQ(pixel(img, x, y), inside ? 0xFF00FF00u : 0xFF000000u) << x << "," << y;
    }
}

TEST_F(FlatDraw, CullModesFollowDirect3DWinding) {
  // Clockwise on screen: top-left, top-right, bottom-left.
  FlatVertex cw[3] = {{-0.5f, -0.5f, 0.5f, 0xFFFFFFFF}, {15.5f, -0.5f, 0.5f, 0xFFFFFFFF}, {-0.5f, 15.5f, 0.5f, 0xFFFFFFFF}};
  // Swapping the last two corners reverses the winding and covers the same pixels.
  FlatVertex ccw[3] = {cw[0], cw[2], cw[1]};
  // The cull mode names the winding that is thrown away, so D3DCULL_CCW keeps the clockwise
  // triangle.
  struct Case {
    DWORD cull;
    const FlatVertex* tri;
    bool drawn;
  } cases[] = {
      {D3DCULL_CCW, cw, true}, {D3DCULL_CCW, ccw, false}, {D3DCULL_CW, cw, false},
      {D3DCULL_CW, ccw, true}, {D3DCULL_NONE, cw, true},  {D3DCULL_NONE, ccw, true},
  };
  for (const Case& c : cases) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0);
    dev->SetRenderState(D3DRS_CULLMODE, c.cull);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, c.tri, sizeof(FlatVertex));
    // Index W + 1 is pixel (1, 1), inside both triangles.
    EXPECT_EQ(readBack(backBuffer)[W + 1], c.drawn ? 0xFFFFFFFFu : 0xFF000000u) << c.cull << " " << (c.tri == cw);
  }
}

TEST_F(FlatDraw, AlphaBlendingAndMaxBlending) {
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000C0, 1.f, 0);
  dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  // Alpha 80 is 128/255, about 0.502: red becomes 255 * 0.502 = 128, and blue 192 * 0.498 = 95.6,
  // about 96. The checks allow 1 either way for rounding.
  rect(0, 0, 8, 8, 0x80FF0000);
  dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  // Takes the larger value per channel and ignores the blend factors: 40404040 against FF0000C0
  // gives FF4040C0.
  dev->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_MAX);
  rect(8, 0, 16, 8, 0x40404040);
  std::vector<uint32_t> img = readBack(backBuffer);
  uint32_t mixed = pixel(img, 2, 2);
  EXPECT_NEAR(int((mixed >> 16) & 255), 128, 1);
  EXPECT_NEAR(int(mixed & 255), 96, 1);
  EXPECT_EQ(pixel(img, 10, 2), 0xFF4040C0u);
}

TEST_F(FlatDraw, AlphaTestDropsPixelsBelowTheReference) {
  dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  // The reference is on a scale of 0 to 255, and the two rectangles that follow sit right at its
  // edge.
  dev->SetRenderState(D3DRS_ALPHAREF, 128);
  rect(0, 0, 4, 4, 0x7FFFFFFF);   // 127: dropped
  rect(4, 0, 8, 4, 0x80FFFFFF);   // 128: kept
  // The smallest reference above zero. If it were lost in rounding, the rectangle with alpha 0
  // would get through.
  dev->SetRenderState(D3DRS_ALPHAREF, 1);
  rect(8, 0, 12, 4, 0x00FF0000);  // 0: dropped
  rect(12, 0, 16, 4, 0x01FF0000); // 1: kept
  // With the test off even alpha 0 is written. Blending is off as well, so the target stores each
  // drawn alpha unchanged.
  dev->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  rect(16, 0, 20, 4, 0x00FF0000);
  std::vector<uint32_t> img = readBack(backBuffer);
  EXPECT_EQ(pixel(img, 1, 1), 0xFF000000u);
  EXPECT_EQ(pixel(img, 5, 1), 0x80FFFFFFu);
  EXPECT_EQ(pixel(img, 9, 1), 0xFF000000u);
  EXPECT_EQ(pixel(img, 13, 1), 0x01FF0000u);
  EXPECT_EQ(pixel(img, 17, 1), 0x00FF0000u);
}

TEST_F(FlatDraw, DepthTestKeepsTheNearerSurface) {
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(dev->CreateDepthStencilSurface(W, H, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &depth, nullptr), D3D_OK);
  dev->SetDepthStencilSurface(depth);
  dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  // Depth starts at 1, the farthest value, so the first rectangle passes.
  ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.f, 0), D3D_OK);
  rect(0, 0, 8, 8, 0xFF0000FF, 0.25f);
  rect(4, 4, 12, 12, 0xFFFF0000, 0.75f);  // behind the first where they overlap
  rect(10, 10, 14, 14, 0xFF00FF00, 0.5f);  // in front of the second
  // Turning the depth test off does not turn off clipping against the far plane.
  dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  rect(0, 12, 2, 14, 0xFFFFFFFF, 2.f);  // beyond the far plane, not tested
  std::vector<uint32_t> img = readBack(backBuffer);
  // The pixels are the overlap of the first two rectangles, where 0.25 beats 0.75; a spot only the
  // second covers; and the overlap of the last two, where 0.5 beats 0.75.
  EXPECT_EQ(pixel(img, 5, 5), 0xFF0000FFu);
  EXPECT_EQ(pixel(img, 9, 9), 0xFFFF0000u);
  EXPECT_EQ(pixel(img, 11, 11), 0xFF00FF00u);
  EXPECT_EQ(pixel(img, 0, 12), 0xFF000000u);  // clipped by the far plane, as on Direct3D
  depth->Release();
}

TEST_F(FlatDraw, ClipDepthRunsFromZeroToOne) {
  // The shader sets w to 1, so z is the clip depth itself. OpenGL's default range starts at -1 and
  // would let -0.01 through.
  struct Case {
    float z;
    bool drawn;
  } cases[] = {{-0.01f, false}, {0.f, true}, {0.5f, true}, {1.f, true}, {1.01f, false}};
  for (const Case& c : cases) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0);
    rect(0, 0, 4, 4, 0xFFFFFFFF, c.z);
    EXPECT_EQ(readBack(backBuffer)[W + 1], c.drawn ? 0xFFFFFFFFu : 0xFF000000u) << c.z;
  }
}

TEST_F(FlatDraw, StencilReplaceThenTest) {
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(dev->CreateDepthStencilSurface(W, H, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &depth, nullptr), D3D_OK);
  dev->SetDepthStencilSurface(depth);
  dev->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.f, 0);
  dev->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
  dev->SetRenderState(D3DRS_STENCILREF, 1);
  dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
  // With colour writes off the first rectangle leaves its mark, 1, only in the stencil.
  dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
  rect(0, 0, 4, 4, 0xFFFFFFFF);
  dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  // Now only pixels already holding 1 pass, which cuts the 8 x 8 rectangle down to the marked 4 x
  // 4. KEEP leaves the marks as they are.
  dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
  dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
  rect(0, 0, 8, 8, 0xFF00FF00);
  std::vector<uint32_t> img = readBack(backBuffer);
  // Both pixels lie inside the second rectangle, but only (1, 1) was marked.
  EXPECT_EQ(pixel(img, 1, 1), 0xFF00FF00u);
  EXPECT_EQ(pixel(img, 6, 6), 0xFF000000u);
  depth->Release();
}

// The device keeps one framebuffer per set of bound surfaces. Whatever the
// order of switches, with or without the depth surface, each drawing lands in
// the target bound at that moment; a released target takes its framebuffers
// with it and a new one in its place draws cleanly.
TEST_F(FlatDraw, SwitchedTargetsEachKeepTheirOwnDrawings) {
  IDirect3DTexture9* tex[3] = {};
  IDirect3DSurface9* surf[3] = {};
  auto makeTarget = [&](int i) {
    ASSERT_EQ(dev->CreateTexture(W, H, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex[i], nullptr),
              D3D_OK);
    tex[i]->GetSurfaceLevel(0, &surf[i]);
  };
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(dev->CreateDepthStencilSurface(W, H, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &depth, nullptr), D3D_OK);
  makeTarget(0);
  makeTarget(1);
  dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  // Clears set depth to 0.6: a drawing at 0.75 is hidden only where the depth surface is bound.
  struct Step {
    int target;
    bool withDepth;
    int stripe;  // 4 pixels wide; -1 clears the target (and depth) instead
    D3DCOLOR color;
    float z;
    bool shown;
  } steps[] = {{0, false, -1, 0xFF101010, 0, true},     {1, true, -1, 0xFF202020, 0, true},
               {0, false, 0, 0xFFFF0000, 0.75f, true},  {1, true, 1, 0xFF00FF00, 0.5f, true},
               {1, true, 2, 0xFF0000FF, 0.75f, false},  {0, true, 2, 0xFF0000FF, 0.5f, true},
               {1, false, 3, 0xFFFFFF00, 0.75f, true},  {0, false, 1, 0xFFFF00FF, 0.5f, true},
               {1, true, 0, 0xFF00FFFF, 0.5f, true},    {0, true, 3, 0xFFFFFFFF, 0.5f, true},
               {1, true, 4, 0xFFFFFFFF, 0.75f, false}};
  // What each target's stripes should hold, updated along with the steps: a clear sets all five, a
  // shown drawing sets one, a hidden one changes nothing.
  uint32_t expected[2][5] = {};
  for (const Step& s : steps) {
    dev->SetRenderTarget(0, surf[s.target]);
    dev->SetDepthStencilSurface(s.withDepth ? depth : nullptr);
    if (s.stripe < 0) {
      dev->Clear(0, nullptr, D3DCLEAR_TARGET | (s.withDepth ? DWORD(D3DCLEAR_ZBUFFER) : DWORD(0)), s.color, 0.6f, 0);
      for (uint32_t& e : expected[s.target]) e = s.color;
    } else {
      // Stripe 2, for instance, covers x from 8 to 12; the check later reads it at 2 * 4 + 1 = 9.
      rect(float(s.stripe * 4), 0, float(s.stripe * 4 + 4), 4, s.color, s.z);
      if (s.shown) expected[s.target][s.stripe] = s.color;
    }
  }
  for (int t = 0; t < 2; ++t) {
    std::vector<uint32_t> img = readBack(surf[t]);
    for (int stripe = 0; stripe < 5; ++stripe) EXPECT_EQ(pixel(img, UINT(stripe * 4 + 1), 1), expected[t][stripe]) << t;
  }
  // The device holds references to bound surfaces, so both targets have to be unbound before a
  // count can reach 0.
  dev->SetRenderTarget(0, backBuffer);
  dev->SetDepthStencilSurface(nullptr);
  // Kept only to compare addresses; it must not be dereferenced after the release below.
  IDirect3DSurface9* released = surf[0];
  surf[0]->Release();
  EXPECT_EQ(tex[0]->Release(), 0u);
  for (const TargetSet& set : dev->state->targetSets)
    for (IDirect3DSurface9* t : set.targets) EXPECT_NE(t, released);
  // The new surface may get the old one's address, so a framebuffer left behind under that address
  // could be picked up by mistake.
  makeTarget(2);
  dev->SetRenderTarget(0, surf[2]);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF303030, 1.f, 0);
  rect(0, 0, 4, 4, 0xFFFF0000);
  std::vector<uint32_t> img = readBack(surf[2]);
  EXPECT_EQ(pixel(img, 1, 1), 0xFFFF0000u);
  EXPECT_EQ(pixel(img, 5, 1), 0xFF303030u);
  // Stripe 0 of target 1 was last painted cyan. It still is, so drawing to the new target did not
  // reach the old one.
  EXPECT_EQ(pixel(readBack(surf[1]), 1, 1), 0xFF00FFFFu);
  dev->SetRenderTarget(0, backBuffer);
  for (int i : {1, 2}) {
    surf[i]->Release();
    EXPECT_EQ(tex[i]->Release(), 0u);
  }
  depth->Release();
}

TEST_F(FlatDraw, ScissorLimitsDrawing) {
  // Right and bottom are exclusive: pixel 5 is still drawn, 6 is not. Rows count from the top,
  // whereas OpenGL's scissor counts from the bottom.
  RECT r = {2, 2, 6, 6};
  dev->SetScissorRect(&r);
  dev->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
  rect(0, 0, 10, 10, 0xFFFFFFFF);
  std::vector<uint32_t> img = readBack(backBuffer);
  EXPECT_EQ(pixel(img, 1, 1), 0xFF000000u);
  EXPECT_EQ(pixel(img, 2, 2), 0xFFFFFFFFu);
  EXPECT_EQ(pixel(img, 5, 5), 0xFFFFFFFFu);
  EXPECT_EQ(pixel(img, 6, 6), 0xFF000000u);
}

TEST_F(FlatDraw, IndexedUserMemoryDrawsBothIndexSizes) {
  const FlatVertex v[4] = {{-0.5f, -0.5f, 0.5f, 0xFFFF0000}, {3.5f, -0.5f, 0.5f, 0xFFFF0000},
                           {-0.5f, 3.5f, 0.5f, 0xFFFF0000}, {3.5f, 3.5f, 0.5f, 0xFFFF0000}};
  const uint16_t small[6] = {0, 1, 2, 1, 3, 2};
  const uint32_t wide[6] = {0, 1, 2, 1, 3, 2};
  IDirect3DIndexBuffer9* ib = nullptr;
  ASSERT_EQ(dev->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr), D3D_OK);
  dev->SetIndices(ib);
  ASSERT_EQ(dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, small, D3DFMT_INDEX16, v, sizeof(FlatVertex)),
            D3D_OK);
  // Starts as ib so that a getter that writes nothing cannot pass for an empty binding.
  IDirect3DIndexBuffer9* bound = ib;
  dev->GetIndices(&bound);
  EXPECT_EQ(bound, nullptr);  // the user-memory draw leaves no index buffer bound
  EXPECT_EQ(ib->Release(), 0u);
  // Pixel (3, 3) belongs to the second triangle alone, so all six indices must have been read.
  EXPECT_EQ(pixel(readBack(backBuffer), 3, 3), 0xFFFF0000u);
  // Wipes the first square, or its pixels would pass for the second draw's.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0);
  ASSERT_EQ(dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, wide, D3DFMT_INDEX32, v, sizeof(FlatVertex)),
            D3D_OK);
  std::vector<uint32_t> img = readBack(backBuffer);
  EXPECT_EQ(pixel(img, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(pixel(img, 3, 3), 0xFFFF0000u);
  EXPECT_EQ(pixel(img, 4, 4), 0xFF000000u);
  EXPECT_EQ(dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, wide, D3DFMT_A8R8G8B8, v, sizeof(FlatVertex)),
            D3DERR_INVALIDCALL);
}

TEST_F(FlatDraw, DrawsWithoutShadersAreRefused) {
  // The vertex shader stays set: one missing shader is enough for a refusal.
  dev->SetPixelShader(nullptr);
  FlatVertex v[3] = {};
  EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(FlatVertex)), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);  // no indices
  EXPECT_EQ(dev->DrawPrimitive(D3DPRIMITIVETYPE(9), 0, 1), D3DERR_INVALIDCALL);
  // Zero primitives succeed although the pixel shader is still missing, so an empty draw has to be
  // answered before the shaders are checked.
  EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0), D3D_OK);
}

}  // namespace
