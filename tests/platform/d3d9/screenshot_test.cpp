// Draws a small scene through every main path (gradient, textured quad,
// instanced quads, alpha blending, depth) and writes "d3d9_scene.png" next to
// the test binary so that a person can look at it.
#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdio>

#include "render_fixture.h"

namespace {

// One vertex shader serves plain and instanced draws: inst.xy is an offset in pixels and inst.z a
// scale, both taken from stream 1. In the pixel shader useTexture.x = 0 replaces the texel by
// white, which leaves the vertex colour alone.
const char scene_shader[] = R"(
float4 toClip : register(c0);
float4 useTexture : register(c1);
sampler2D tex : register(s0);
struct V { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
#ifdef VSH
V vsh(float3 p : POSITION, float4 c : COLOR0, float2 uv : TEXCOORD0, float4 inst : TEXCOORD7) {
  V o;
  float2 q = inst.xy + p.xy * inst.z - 0.5;
  o.pos = float4(q * toClip.xy + toClip.zw, p.z, 1);
  o.col = c;
  o.uv = uv;
  return o;
}
#endif
#ifdef PSH
float4 psh(V i) : COLOR0 { return i.col * lerp(float4(1, 1, 1, 1), tex2D(tex, i.uv), useTexture.x); }
#endif
)";

// The layout has to match the stream 0 elements in SetUp: position at 0, colour at 12, texture
// coordinates at 16, 24 bytes in all.
struct SceneVertex {
  float x, y, z;
  D3DCOLOR color;
  float u, v;
};

// Adds a larger back buffer with depth to the base fixture, and helpers that draw in pixel
// coordinates. The declaration reads stream 1 in every draw, so a helper has to bind an instance
// record there first: quad() does it through placeAt(), instancedRing() with its own buffer.
class ScreenshotTest : public RenderTest {
 protected:
  // These replace W and H for this scene; pixel() defaults to the base width, so its calls here
  // must pass SW.
  static constexpr UINT SW = 256, SH = 160;

  void SetUp() override {
    RenderTest::SetUp();
    D3DPRESENT_PARAMETERS p = params;
    p.BackBufferWidth = SW;
    p.BackBufferHeight = SH;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    ASSERT_EQ(dev->ResetEx(&p, nullptr), D3D_OK);
    // The surface fetched by the base SetUp belongs to the small buffer. It is exchanged for the
    // new one, which readBack() uses and the base TearDown releases.
    backBuffer->Release();
    dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    useShaders(scene_shader);
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        {1, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 7},
        D3DDECL_END(),
    };
    ASSERT_EQ(dev->CreateVertexDeclaration(elements, &decl), D3D_OK);
    dev->SetVertexDeclaration(decl);
    float toClip[4] = {2.f / SW, -2.f / SH, -1.f, 1.f};
    dev->SetVertexShaderConstantF(0, toClip, 1);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  }
  void TearDown() override {
    // Has to come before the base TearDown, which expects its release of the device to be the last
    // one.
    if (decl) decl->Release();
    RenderTest::TearDown();
  }

  // One instance at (x, y) with scale s, for the plain (non-instanced) draws.
  void placeAt(float x, float y, float s) {
    const float one[4] = {x, y, s, 0};
    // The buffer is created at the first call and reused afterwards; the test body releases it at
    // its end.
    if (!single) dev->CreateVertexBuffer(16, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &single, nullptr);
    void* p = nullptr;
    single->Lock(0, 0, &p, D3DLOCK_DISCARD);
    memcpy(p, one, 16);
    single->Unlock();
    dev->SetStreamSource(1, single, 0, 0);  // stride 0: every vertex reads the same record
  }

  // Takes a rectangle in pixels and colours its top and bottom edges, which gives a vertical
  // gradient. Texture coordinates run to 4, so the texture repeats four times: with 8 texels
  // across, a 96-pixel quad shows 32 texels of 3 pixels each.
  void quad(float x0, float y0, float x1, float y1, float z, D3DCOLOR top, D3DCOLOR bottom, bool textured) {
    // Offset 0 and scale 1 leave the corners as given. The call is needed every time, because
    // instancedRing() leaves stream 1 bound to its own records.
    placeAt(0, 0, 1);
    float on[4] = {textured ? 1.f : 0.f, 0, 0, 0};
    dev->SetPixelShaderConstantF(1, on, 1);
    SceneVertex v[4] = {{x0, y0, z, top, 0, 0}, {x1, y0, z, top, 4, 0}, {x0, y1, z, bottom, 0, 4}, {x1, y1, z, bottom, 4, 4}};
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(SceneVertex)), D3D_OK);
  }

  // The caller owns the returned texture. Texel (0, 0) is dark and (1, 0) white, since x ^ y is
  // odd for one of them only; rows are found by the pitch, which may be wider than 8 texels.
  IDirect3DTexture9* checker() {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(dev->CreateTexture(8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD), D3D_OK);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
            ((x ^ y) & 1) ? 0xFFFFFFFF : 0xFF303030;
    t->UnlockRect(0);
    return t;
  }

  // Draws 24 squares of 8 pixels on a circle of radius 45 around (190, 80), with one indexed,
  // instanced call. The depth 0.3 puts them in front of both opaque quads.
  void instancedRing() {
    IDirect3DVertexBuffer9 *geo = nullptr, *inst = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    dev->CreateVertexBuffer(4 * sizeof(SceneVertex), D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &geo, nullptr);
    dev->CreateVertexBuffer(24 * 16, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &inst, nullptr);
    dev->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr);
    void* p = nullptr;
    SceneVertex corners[4] = {{0, 0, 0.3f, 0xFFFFC040, 0, 0}, {1, 0, 0.3f, 0xFFFF6020, 0, 0},
                              {0, 1, 0.3f, 0xFFFF6020, 0, 0}, {1, 1, 0.3f, 0xFFC02010, 0, 0}};
    geo->Lock(0, 0, &p, 0);
    memcpy(p, corners, sizeof corners);
    geo->Unlock();
    const uint16_t idx[6] = {0, 1, 2, 1, 3, 2};
    ib->Lock(0, 0, &p, 0);
    memcpy(p, idx, sizeof idx);
    ib->Unlock();
    inst->Lock(0, 0, &p, D3DLOCK_DISCARD);
    for (int i = 0; i < 24; ++i) {
      float a = float(i) * 6.2831853f / 24.f;
      // The record gives a square's top-left corner, not its middle: i = 0 lands at (235, 80) and
      // covers pixels 235 to 242, i = 6 lands at (190, 125).
      float rec[4] = {190.f + 45.f * std::cos(a), 80.f + 45.f * std::sin(a), 8.f, 0.f};
      memcpy(static_cast<uint8_t*>(p) + i * 16, rec, 16);
    }
    inst->Unlock();
    float off[4] = {0, 0, 0, 0};
    dev->SetPixelShaderConstantF(1, off, 1);
    dev->SetStreamSource(0, geo, 0, sizeof(SceneVertex));
    dev->SetStreamSource(1, inst, 0, 16);
    dev->SetIndices(ib);
    dev->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 24);
    dev->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1);
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    // The quad drawn after the ring is not instanced and would be fetched wrongly with these
    // frequencies left on.
    dev->SetStreamSourceFreq(0, 1);
    dev->SetStreamSourceFreq(1, 1);
    geo->Release();
    inst->Release();
    ib->Release();
  }

  IDirect3DVertexDeclaration9* decl = nullptr;
  IDirect3DVertexBuffer9* single = nullptr;
};

// Draws back to front except for the green quad, which comes after the checkerboard though it lies
// behind it, so that the depth test has something to reject.
TEST_F(ScreenshotTest, SceneIsWrittenAsPng) {
  ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF101828, 1.f, 0), D3D_OK);
  // Without the depth test nothing is written to the depth buffer either, so the later quads
  // compare against the cleared 1.0.
  dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  quad(0, 0, SW, SH, 0.9f, 0xFF203060, 0xFF80A0C0, false);  // sky gradient
  dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  IDirect3DTexture9* tex = checker();
  dev->SetTexture(0, tex);
  quad(16, 16, 112, 112, 0.5f, 0xFFFFFFFF, 0xFFFFFFFF, true);  // checkerboard
  quad(96, 40, 150, 140, 0.7f, 0xFF40C040, 0xFF106010, false);  // behind the checkerboard
  instancedRing();
  // Blended last, because the band mixes with whatever the target already holds.
  dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  quad(60, 90, 220, 130, 0.1f, 0x80FF2020, 0x80FF2020, false);  // translucent band
  dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  ASSERT_EQ(dev->PresentEx(nullptr, nullptr, nullptr, nullptr, 0), S_OK);

  std::vector<uint32_t> img = readBack(backBuffer);
  ASSERT_EQ(img.size(), size_t(SW * SH));
  EXPECT_EQ(pixel(img, 16, 16, SW), 0xFF303030u);          // checker, dark texel
  EXPECT_EQ(pixel(img, 16 + 3, 16, SW), 0xFFFFFFFFu);      // next texel (3 pixels each)
  // True when green is more than twice red. The checkerboard is grey, with both equal, and fails;
  // near its top the green quad has about 0xC0 against 0x40 and passes.
  auto greenish = [](uint32_t p) { return ((p >> 8) & 255) > 2 * ((p >> 16) & 255); };
  EXPECT_FALSE(greenish(pixel(img, 100, 60, SW)));         // green quad behind the checkerboard
  EXPECT_TRUE(greenish(pixel(img, 130, 50, SW)));          // and visible beside it
  // The pixel lies in the square's first triangle, whose three corners all have red 0xFF, so
  // interpolation cannot change it.
  EXPECT_EQ((pixel(img, 190 + 45, 84, SW) >> 16) & 255, 0xFFu);  // a ring quad
  uint32_t band = pixel(img, 200, 110, SW);                 // band over the gradient
  // At row 110 the gradient's red is about 98. Half of it plus half of 255 gives about 177,
  // whereas a missing band would leave 98 and an unblended one 255; the two limits exclude both.
  EXPECT_GT((band >> 16) & 255, 120u);
  EXPECT_LT((band >> 16) & 255, 250u);

  // PNG rows top-down in R, G, B, A byte order.
  std::vector<uint8_t> rgba(img.size() * 4);
  for (size_t i = 0; i < img.size(); ++i) {
    rgba[i * 4 + 0] = uint8_t(img[i] >> 16);
    rgba[i * 4 + 1] = uint8_t(img[i] >> 8);
    rgba[i * 4 + 2] = uint8_t(img[i]);
    // Blending also changed the alpha in the target, to about 0.75 under the band, so it is
    // replaced here to keep the picture opaque.
    rgba[i * 4 + 3] = 255;
  }
  // Returns 0 on failure. The last argument is the length of a row in bytes, 256 * 4 = 1024.
  ASSERT_NE(stbi_write_png("d3d9_scene.png", int(SW), int(SH), 4, rgba.data(), int(SW * 4)), 0);
  FILE* f = fopen("d3d9_scene.png", "rb");
  ASSERT_NE(f, nullptr);
  unsigned char magic[8] = {};
  EXPECT_EQ(fread(magic, 1, 8, f), 8u);
  fclose(f);
  EXPECT_EQ(memcmp(magic, "\x89PNG\r\n\x1a\n", 8), 0);
  dev->SetTexture(0, nullptr);
  tex->Release();
  if (single) single->Release();
  dev->SetStreamSource(1, nullptr, 0, 0);
}

}  // namespace
