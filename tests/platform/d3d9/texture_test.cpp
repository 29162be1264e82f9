/*
 * Checks how textures are filled, copied and sampled by drawing them as quads and comparing the
 * pixels read back. The fixture binds one shader pair and one vertex declaration and clears the
 * back buffer to black, so that pixels outside a quad have a known value. A test fills its texture
 * through a lock or through staged(), draws it with blit() and fetches the result with readBack().
 * The quads are placed by the scale and offset in vertex constant c0, so a test that switches to a
 * target of another size must set it again.
 */
#include <cmath>

#include "render_fixture.h"

namespace {

// A screen-aligned quad in pixels with texture coordinates; the pixel shader
// returns the texel.
const char tex_shader[] = R"(
float4 toClip : register(c0);
sampler2D tex : register(s0);
struct V { float4 pos : POSITION; float2 uv : TEXCOORD0; };
#ifdef VSH
V vsh(float2 p : POSITION, float2 uv : TEXCOORD0) {
  V o;
  o.pos = float4(p * toClip.xy + toClip.zw, 0.5, 1);
  o.uv = uv;
  return o;
}
#endif
#ifdef PSH
float4 psh(V i) : COLOR0 { return tex2D(tex, i.uv); }
#endif
)";

// Sent as raw vertex memory: position at offset 0 and texture coordinates at 8, as tex_decl says.
// The positions are in pixels and already contain the half-pixel shift, which this shader, unlike
// a shader that subtracts it itself, does not apply.
struct TexVertex {
  float x, y, u, v;
};

const D3DVERTEXELEMENT9 tex_decl[] = {
    {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 8, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

class TextureTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    useShaders(tex_shader);
    ASSERT_EQ(dev->CreateVertexDeclaration(tex_decl, &decl), D3D_OK);
    dev->SetVertexDeclaration(decl);
    // Maps pixels to clip space as p * scale + offset: x = 0 gives -1 and x = 64 gives 1, while y
    // = 0 gives 1 because rows count downwards.
    float toClip[4] = {2.f / W, -2.f / H, -1.f, 1.f};
    dev->SetVertexShaderConstantF(0, toClip, 1);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0);
  }
  void TearDown() override {
    if (decl) decl->Release();
    RenderTest::TearDown();
  }

  // Draws the texture 1:1 with its top-left texel at pixel (x, y), Direct3D 9
  // style: the quad's edges half a pixel before the pixel centres.
  void blit(IDirect3DTexture9* t, float x, float y, float w, float h, DWORD filter) {
    dev->SetTexture(0, t);
    // At a scale of one to one either filter may be picked, so both are set.
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    // For x = 10 and w = 4 the edges are 9.5 and 13.5. The centre of pixel 10 then gets u = 0.5 /
    // 4 = 0.125, exactly the middle of texel 0, so even a linear filter returns that texel
    // unmixed.
    float x0 = x - 0.5f, y0 = y - 0.5f, x1 = x0 + w, y1 = y0 + h;
    TexVertex v[4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x0, y1, 0, 1}, {x1, y1, 1, 1}};
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TexVertex)), D3D_OK);
  }

  // A default-pool texture filled through a system-memory copy, as the engine's
  // texture loader does.
  IDirect3DTexture9* staged(UINT w, UINT h, D3DFORMAT fmt, const void* texels, int rowBytes) {
    IDirect3DTexture9 *sys = nullptr, *gpu = nullptr;
    // UpdateSurface copies from system memory to the default pool only, hence the pair of textures
    // with equal size and format.
    EXPECT_EQ(dev->CreateTexture(w, h, 1, 0, fmt, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
    EXPECT_EQ(dev->CreateTexture(w, h, 1, 0, fmt, D3DPOOL_DEFAULT, &gpu, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(sys->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // A DXT1 row is a row of 4x4 blocks, rounded up: h = 4 gives 7 / 4 = 1 and h = 5 gives 2. For
    // this format rowBytes therefore means the bytes of one row of blocks.
    int rows = fmt == D3DFMT_DXT1 ? int(h + 3) / 4 : int(h);
    // Copied row by row, since the pitch of the locked surface may be larger than rowBytes.
    for (int y = 0; y < rows; ++y)
      memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, static_cast<const uint8_t*>(texels) + y * rowBytes,
             size_t(rowBytes));
    sys->UnlockRect(0);
    IDirect3DSurface9 *src = nullptr, *dst = nullptr;
    sys->GetSurfaceLevel(0, &src);
    gpu->GetSurfaceLevel(0, &dst);
    EXPECT_EQ(dev->UpdateSurface(src, nullptr, dst, nullptr), D3D_OK);
    // The level surfaces hold references of their own and go along with the system-memory copy;
    // the default-pool texture passes to the caller, who releases it.
    src->Release();
    dst->Release();
    sys->Release();
    return gpu;
  }

  IDirect3DVertexDeclaration9* decl = nullptr;
};

TEST_F(TextureTest, TexelsLandOnPixelsOneToOneEvenWithLinearFiltering) {
  uint32_t texels[16];
  // Gives every texel its own colour, so that a shift or a mix of neighbours is seen: texel 5 has
  // red 80 and blue 175, which is 0xFF5000AF.
  for (int i = 0; i < 16; ++i) texels[i] = 0xFF000000u | uint32_t(i * 16) << 16 | uint32_t(255 - i * 16);
  IDirect3DTexture9* t = staged(4, 4, D3DFMT_A8R8G8B8, texels, 16);
  blit(t, 10, 20, 4, 4, D3DTEXF_LINEAR);
  std::vector<uint32_t> img = readBack(backBuffer);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(img, 10 + x, 20 + y), texels[y * 4 + x]) << x << "," << y;
  // The pixels just left and just right of the quad must still have the clear colour.
  EXPECT_EQ(pixel(img, 9, 20), 0xFF000000u);
  EXPECT_EQ(pixel(img, 14, 23), 0xFF000000u);
  t->Release();
}

TEST_F(TextureTest, LuminanceSpreadsOverColourWithOpaqueAlpha) {
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(dev->CreateTexture(2, 2, 1, D3DUSAGE_DYNAMIC, D3DFMT_L8, D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD), D3D_OK);
  uint8_t* p = static_cast<uint8_t*>(lr.pBits);
  // The second row starts at the pitch, not at byte 2, because rows can be padded.
  p[0] = 0x10, p[1] = 0x80, p[lr.Pitch] = 0xC0, p[lr.Pitch + 1] = 0xFF;
  ASSERT_EQ(t->UnlockRect(0), D3D_OK);
  blit(t, 0, 0, 2, 2, D3DTEXF_POINT);
  std::vector<uint32_t> img = readBack(backBuffer);
  EXPECT_EQ(pixel(img, 0, 0), 0xFF101010u);
  EXPECT_EQ(pixel(img, 1, 0), 0xFF808080u);
  EXPECT_EQ(pixel(img, 0, 1), 0xFFC0C0C0u);
  EXPECT_EQ(pixel(img, 1, 1), 0xFFFFFFFFu);
  t->Release();
}

TEST_F(TextureTest, Dxt1BlocksDecode) {
  // Two 4x4 blocks: colour 0 red, colour 1 blue; all indices 0, then all 1.
  const uint16_t blocks[8] = {0xF800, 0x001F, 0x0000, 0x0000, 0xF800, 0x001F, 0x5555, 0x5555};
  // The 16 bytes are the single row of two blocks at 8 bytes each. Colour 0 is numerically larger
  // than colour 1, which selects the mode without transparency, and 0x5555 is the two-bit index 01
  // repeated.
  IDirect3DTexture9* t = staged(8, 4, D3DFMT_DXT1, blocks, 16);
  blit(t, 0, 0, 8, 4, D3DTEXF_POINT);
  std::vector<uint32_t> img = readBack(backBuffer);
  EXPECT_EQ(pixel(img, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(pixel(img, 3, 3), 0xFFFF0000u);
  EXPECT_EQ(pixel(img, 4, 0), 0xFF0000FFu);
  EXPECT_EQ(pixel(img, 7, 3), 0xFF0000FFu);
  t->Release();
}

TEST_F(TextureTest, UpdateTextureCopiesEveryLevel) {
  IDirect3DTexture9 *sys = nullptr, *gpu = nullptr;
  // Zero levels asks for the full chain, here 4x4, 2x2 and 1x1.
  ASSERT_EQ(dev->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
  ASSERT_EQ(sys->GetLevelCount(), 3u);
  ASSERT_EQ(dev->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &gpu, nullptr), D3D_OK);
  const uint32_t colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  // Fills each level with one colour of its own, so that a drawn pixel tells which level it came
  // from.
  for (UINT level = 0; level < 3; ++level) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(sys->LockRect(level, &lr, nullptr, 0), D3D_OK);
    D3DSURFACE_DESC d;
    sys->GetLevelDesc(level, &d);
    for (UINT y = 0; y < d.Height; ++y)
      for (UINT x = 0; x < d.Width; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = colours[level];
    sys->UnlockRect(level);
  }
  ASSERT_EQ(dev->UpdateTexture(sys, gpu), D3D_OK);
  // Drawn at 1x1 with point mip filtering the last level shows.
  dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
  // One pixel spans four texels in each direction, and log2(4) = 2 picks the last level, blue. The
  // 4x4 quad after it has one texel per pixel and stays on level 0, red.
  blit(gpu, 0, 0, 1, 1, D3DTEXF_POINT);
  blit(gpu, 4, 0, 4, 4, D3DTEXF_POINT);
  std::vector<uint32_t> img = readBack(backBuffer);
  EXPECT_EQ(pixel(img, 0, 0), 0xFF0000FFu);
  EXPECT_EQ(pixel(img, 5, 1), 0xFFFF0000u);
  sys->Release();
  gpu->Release();
}

// Passes values outside 0 to 1 through a shader into a half-float target; a clamp anywhere on the
// way would change 2.5, -1 or 1000.
TEST_F(TextureTest, FloatRenderTargetReadsBackAsHalfFloats) {
  IDirect3DTexture9* rt = nullptr;
  ASSERT_EQ(dev->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A16B16G16R16F, D3DPOOL_DEFAULT, &rt, nullptr),
            D3D_OK);
  IDirect3DSurface9* surf = nullptr;
  rt->GetSurfaceLevel(0, &surf);
  // Draw a float texture of out-of-range values into it.
  IDirect3DTexture9* src = nullptr;
  ASSERT_EQ(dev->CreateTexture(1, 1, 1, D3DUSAGE_DYNAMIC, D3DFMT_A32B32G32R32F, D3DPOOL_DEFAULT, &src, nullptr), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(src->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD), D3D_OK);
  const float value[4] = {2.5f, -1.f, 1000.f, 0.125f};
  memcpy(lr.pBits, value, sizeof value);
  src->UnlockRect(0);
  dev->SetRenderTarget(0, surf);
  // The target is 8x8, so the scale set up for the back buffer would cover only a part of it.
  float toClip[4] = {2.f / 8, -2.f / 8, -1.f, 1.f};
  dev->SetVertexShaderConstantF(0, toClip, 1);
  blit(src, 0, 0, 8, 8, D3DTEXF_POINT);
  std::vector<uint16_t> halves = readBack<uint16_t>(surf);
  ASSERT_EQ(halves.size(), 8u * 8u * 4u);
  const uint16_t expected[4] = {0x4100, 0xBC00, 0x63D0, 0x3000};  // 2.5, -1, 1000, 0.125
  // Looks at pixel (5, 3): four halves per pixel put its first channel at (3 * 8 + 5) * 4 = 116.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(halves[(3 * 8 + 5) * 4 + c], expected[c]) << c;
  surf->Release();
  rt->Release();
  src->Release();
}

TEST_F(TextureTest, MissingChannelsReadAsOne) {
  // The bytes stand in memory order, lowest first: 0, 0, 0, 0x3F is the float 0x3F000000, or 0.5.
  // The expected value is in A8R8G8B8 order, so for R32F the half appears as 0x80 in the red byte
  // and the other three are 0xFF.
  struct Case {
    D3DFORMAT format;
    uint8_t bytes[4];  // one texel
    uint32_t expected;
  } cases[] = {
      {D3DFMT_R32F, {0, 0, 0, 0x3F}, 0xFF80FFFF},              // 0.5, 1, 1, 1
      {D3DFMT_G16R16F, {0x00, 0x38, 0x00, 0x00}, 0xFF8000FF},  // r 0.5, g 0
      {D3DFMT_A8R8G8B8, {0x11, 0x22, 0x33, 0x44}, 0x44332211},
  };
  for (const Case& c : cases) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(1, 1, 1, D3DUSAGE_DYNAMIC, c.format, D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD), D3D_OK);
    memcpy(lr.pBits, c.bytes, sizeof c.bytes);
    t->UnlockRect(0);
    blit(t, 0, 0, 1, 1, D3DTEXF_POINT);
    uint32_t got = readBack(backBuffer)[0];
    // Compared channel by channel with a tolerance of 1, because 0.5 * 255 = 127.5 may be stored
    // as 127 or 128.
    for (int shift = 0; shift < 32; shift += 8)
      EXPECT_NEAR(int((got >> shift) & 255), int((c.expected >> shift) & 255), 1) << c.format << " " << shift;
    t->Release();
  }
}

}  // namespace
