// The engine's heavier paths: instancing with a second stream, vertex texture
// fetch, several render targets at once.
#include "render_fixture.h"

namespace {

using PipelineTest = RenderTest;

// The vertex shader builds one corner of an instance as at.xy + corner * at.z, all in pixels, and
// then takes off half a pixel. Direct3D 9 puts pixel centres at whole coordinates, so the shift
// moves a quad's edges between centres and the quad covers whole pixels. The usage index 10 on
// POSITION and COLOR has to match the stream 1 elements of the declaration.
const char instanced_shader[] = R"(
float4 toClip : register(c0);
struct V { float4 pos : POSITION; float4 col : COLOR0; };
#ifdef VSH
V vsh(float2 corner : POSITION, float3 at : POSITION10, float4 col : COLOR10) {
  V o;
  float2 p = at.xy + corner * at.z - 0.5;
  o.pos = float4(p * toClip.xy + toClip.zw, 0.5, 1);
  o.col = col;
  return o;
}
#endif
#ifdef PSH
float4 psh(V i) : COLOR0 { return i.col; }
#endif
)";

// The bytes are copied straight into the stream 1 buffer, so the layout must agree with the
// declaration: three floats at offset 0, the colour at offset 12, 16 bytes in all.
struct Instance {
  float x, y, size;
  D3DCOLOR color;
};

// Draws three quads with one call: stream 0 holds a unit square that is reused, stream 1 supplies
// position, size and colour once per instance. The probes then look just inside and just outside
// the quads' edges.
TEST_F(PipelineTest, InstancedQuadsFromASecondStream) {
  useShaders(instanced_shader);
  const D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
      {1, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 10},
      {1, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 10},
      D3DDECL_END(),
  };
  IDirect3DVertexDeclaration9* decl = nullptr;
  ASSERT_EQ(dev->CreateVertexDeclaration(elements, &decl), D3D_OK);
  IDirect3DVertexBuffer9 *quad = nullptr, *inst = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  ASSERT_EQ(dev->CreateVertexBuffer(4 * 8, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &quad, nullptr), D3D_OK);
  ASSERT_EQ(dev->CreateVertexBuffer(3 * sizeof(Instance), D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT,
                                    &inst, nullptr),
            D3D_OK);
  ASSERT_EQ(dev->CreateIndexBuffer(6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr), D3D_OK);
  void* p = nullptr;
  const float corners[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  ASSERT_EQ(quad->Lock(0, 0, &p, 0), D3D_OK);
  memcpy(p, corners, sizeof corners);
  quad->Unlock();
  // Both triangles run clockwise on screen, (0,0) (1,0) (0,1) and (1,0) (1,1) (0,1). This test
  // leaves the cull mode at its default, which drops counter-clockwise triangles, so the order
  // matters.
  const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
  ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
  memcpy(p, indices, sizeof indices);
  ib->Unlock();
  const Instance instances[3] = {{2, 2, 4, 0xFFFF0000}, {10, 4, 2, 0xFF00FF00}, {20, 20, 8, 0xFF0000FF}};
  ASSERT_EQ(inst->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
  memcpy(p, instances, sizeof instances);
  inst->Unlock();

  // Packed as scale.xy and offset.zw for the shader: x = 0 gives -1, x = 32 gives 32 * 2/64 - 1 =
  // 0. The y scale is negative because pixel rows count downwards and clip space upwards.
  float toClip[4] = {2.f / W, -2.f / H, -1.f, 1.f};
  dev->SetVertexShaderConstantF(0, toClip, 1);
  dev->SetVertexDeclaration(decl);
  dev->SetStreamSource(0, quad, 0, 8);
  dev->SetStreamSource(1, inst, 0, sizeof(Instance));
  dev->SetIndices(ib);
  // The count of instances sits on the indexed stream, here 3; the divisor 1 on stream 1 moves it
  // on by one record per instance.
  ASSERT_EQ(dev->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 3), D3D_OK);
  ASSERT_EQ(dev->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1), D3D_OK);
  // Stream 0 may not carry instance data. The refused call must also leave the earlier setting in
  // place, since the draw below still depends on its three instances.
  EXPECT_EQ(dev->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INSTANCEDATA | 1), D3DERR_INVALIDCALL);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0);
  ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
  // A frequency of 1 is ordinary fetching, so the last draw call of this test is judged as a plain
  // one.
  dev->SetStreamSourceFreq(0, 1);
  dev->SetStreamSourceFreq(1, 1);
  std::vector<uint32_t> img = readBack(backBuffer);
  // The first instance spans 1.5 to 5.5 after the half-pixel shift, so pixels 2 to 5 are red and
  // pixel 6 is still the clear colour. In the same way the second ends at pixel 11 and the third
  // at pixel 27.
  struct Probe {
    UINT x, y;
    uint32_t expected;
  } probes[] = {{2, 2, 0xFFFF0000}, {5, 5, 0xFFFF0000}, {6, 6, 0xFF000000}, {10, 4, 0xFF00FF00},
                {11, 5, 0xFF00FF00}, {12, 4, 0xFF000000}, {20, 20, 0xFF0000FF}, {27, 27, 0xFF0000FF},
                {28, 20, 0xFF000000}};
  for (const Probe& pr : probes) EXPECT_EQ(pixel(img, pr.x, pr.y), pr.expected) << pr.x << "," << pr.y;
  // Two triangles from start index 5 need indices 5 to 10, but the buffer holds six.
  EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 5, 2), D3DERR_INVALIDCALL);  // past the indices
  decl->Release();
  quad->Release();
  inst->Release();
  ib->Release();
}

// Each vertex's height comes from an R32F texture read in the vertex shader.
const char vertex_texture_shader[] = R"(
float4 toClip : register(c0);
sampler2D heights : register(s0);
struct V { float4 pos : POSITION; float4 col : COLOR0; };
#ifdef VSH
V vsh(float2 p : POSITION, float2 uv : TEXCOORD0) {
  V o;
  float h = tex2Dlod(heights, float4(uv, 0, 0)).x;
  float2 q = float2(p.x, p.y - h) - 0.5;
  o.pos = float4(q * toClip.xy + toClip.zw, 0.5, 1);
  o.col = float4(1, 1, 1, 1);
  return o;
}
#endif
#ifdef PSH
float4 psh(V i) : COLOR0 { return i.col; }
#endif
)";

// Draws two quads at the same height that sample different texels, so that only a working fetch in
// the vertex shader can move the right one up and leave the left one in place.
TEST_F(PipelineTest, VertexShaderReadsAFloatTexture) {
  useShaders(vertex_texture_shader);
  ASSERT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_QUERY_VERTEXTEXTURE,
                                   D3DRTYPE_TEXTURE, D3DFMT_R32F),
            D3D_OK);
  IDirect3DTexture9* heights = nullptr;
  ASSERT_EQ(dev->CreateTexture(2, 1, 1, D3DUSAGE_DYNAMIC, D3DFMT_R32F, D3DPOOL_DEFAULT, &heights, nullptr), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(heights->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD), D3D_OK);
  static_cast<float*>(lr.pBits)[0] = 0.f;
  static_cast<float*>(lr.pBits)[1] = 16.f;
  heights->UnlockRect(0);
  // Vertex samplers have their own slots: register s0 of the vertex shader reads
  // D3DVERTEXTEXTURESAMPLER0, while slot 0 belongs to the pixel shader.
  ASSERT_EQ(dev->SetTexture(D3DVERTEXTEXTURESAMPLER0, heights), D3D_OK);
  dev->SetSamplerState(D3DVERTEXTEXTURESAMPLER0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  float toClip[4] = {2.f / W, -2.f / H, -1.f, 1.f};
  dev->SetVertexShaderConstantF(0, toClip, 1);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev->SetFVF(D3DFVF_XYZ);  // replaced by the declaration below
  const D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
      {0, 8, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
      D3DDECL_END(),
  };
  IDirect3DVertexDeclaration9* decl = nullptr;
  ASSERT_EQ(dev->CreateVertexDeclaration(elements, &decl), D3D_OK);
  dev->SetVertexDeclaration(decl);
  // Two columns of 4x4 pixels at y 20..24; the right one is lifted by 16 texels' worth.
  const float quads[2][4][4] = {
      {{0, 20, 0.25f, 0.5f}, {4, 20, 0.25f, 0.5f}, {0, 24, 0.25f, 0.5f}, {4, 24, 0.25f, 0.5f}},
      {{8, 20, 0.75f, 0.5f}, {12, 20, 0.75f, 0.5f}, {8, 24, 0.75f, 0.5f}, {12, 24, 0.75f, 0.5f}},
  };
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0);
  for (const auto& q : quads) ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, 16), D3D_OK);
  std::vector<uint32_t> img = readBack(backBuffer);
  // The left quad reads height 0 and stays on rows 20 to 23. The right one reads 16, so its rows
  // become 20 - 16 = 4 to 7: row 5 is white and its old place at row 21 is still black.
  EXPECT_EQ(pixel(img, 1, 21), 0xFFFFFFFFu);
  EXPECT_EQ(pixel(img, 9, 21), 0xFF000000u);
  EXPECT_EQ(pixel(img, 9, 5), 0xFFFFFFFFu);
  decl->Release();
  dev->SetTexture(D3DVERTEXTEXTURESAMPLER0, nullptr);
  heights->Release();
}

// Each output has its own colour, so swapped or duplicated targets show up. The vertex shader
// passes positions through, which means that callers give their vertices directly in clip space.
const char mrt_shader[] = R"(
struct V { float4 pos : POSITION; };
struct Out { float4 c0 : COLOR0; float4 c1 : COLOR1; float4 c2 : COLOR2; };
#ifdef VSH
V vsh(float3 p : POSITION) { V o; o.pos = float4(p, 1); return o; }
#endif
#ifdef PSH
Out psh(V i) {
  Out o;
  o.c0 = float4(1, 0, 0, 1);
  o.c1 = float4(0, 1, 0, 1);
  o.c2 = float4(0, 0, 1, 0.5);
  return o;
}
#endif
)";

// Renders one half-screen quad into three textures at once and reads them back one by one.
TEST_F(PipelineTest, ThreeTargetsAtOnce) {
  useShaders(mrt_shader);
  IDirect3DTexture9* tex[3] = {};
  IDirect3DSurface9* surf[3] = {};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(dev->CreateTexture(W, H, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex[i], nullptr),
              D3D_OK);
    tex[i]->GetSurfaceLevel(0, &surf[i]);
  }
  // Clear affects all the bound render targets. Clearing while only target 0 is bound gives that
  // texture alone a known background, which the check of its right half relies on.
  dev->SetRenderTarget(0, surf[0]);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF202020, 1.f, 0);
  dev->SetRenderTarget(1, surf[1]);
  dev->SetRenderTarget(2, surf[2]);
  dev->SetFVF(D3DFVF_XYZ);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // The left half of the target, in clip space.
  const float tri[4][3] = {{-1, 1, 0.5f}, {0, 1, 0.5f}, {-1, -1, 0.5f}, {0, -1, 0.5f}};
  ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, tri, 12), D3D_OK);
  // The values are in A8R8G8B8 order. Blending is off by default, so the third output's alpha is
  // stored as it is: 0.5 * 255 = 127.5, which rounds to 0x80.
  const uint32_t expected[3] = {0xFFFF0000, 0xFF00FF00, 0x800000FF};
  for (int i = 0; i < 3; ++i) {
    std::vector<uint32_t> img = readBack(surf[i]);
    EXPECT_EQ(pixel(img, 3, 3), expected[i]) << i;
    // Only the first texture was cleared; the right halves of the other two have no defined
    // content to compare with.
    if (i == 0) {
      EXPECT_EQ(pixel(img, W - 3, 3), 0xFF202020u);
    }
  }
  // The extra targets are detached with null, but slot 0 cannot be empty and gets the back buffer
  // again. This has to come before the releases, which expect the textures' counts to reach zero.
  dev->SetRenderTarget(1, nullptr);
  dev->SetRenderTarget(2, nullptr);
  dev->SetRenderTarget(0, backBuffer);
  for (int i = 0; i < 3; ++i) {
    // GetSurfaceLevel handed out a reference that keeps the texture alive, so the surface goes
    // first; otherwise the texture's count could not be zero on the next line.
    surf[i]->Release();
    EXPECT_EQ(tex[i]->Release(), 0u);
  }
}

// An event query has no beginning, only an end that signals once the GPU has got there, so Issue
// with BEGIN is refused. An occlusion query brackets the draws it counts.
TEST_F(PipelineTest, EventQueriesSignalAndOcclusionCounts) {
  IDirect3DQuery9* ev = nullptr;
  ASSERT_EQ(dev->CreateQuery(D3DQUERYTYPE_EVENT, &ev), D3D_OK);
  ASSERT_EQ(ev->Issue(D3DISSUE_END), D3D_OK);
  HRESULT hr;
  // The limit turns a query that does not signal into a failed expectation, with hr still S_FALSE,
  // instead of an endless wait.
  int polls = 0;
  while ((hr = ev->GetData(nullptr, 0, D3DGETDATA_FLUSH)) == S_FALSE && polls < 100000) ++polls;
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(ev->Issue(D3DISSUE_BEGIN), D3DERR_INVALIDCALL);
  ev->Release();
  // With a null output pointer CreateQuery only reports whether the type is supported.
  EXPECT_EQ(dev->CreateQuery(D3DQUERYTYPE(3), nullptr), D3DERR_NOTAVAILABLE);
  useShaders(mrt_shader);
  dev->SetFVF(D3DFVF_XYZ);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  IDirect3DQuery9* occ = nullptr;
  ASSERT_EQ(dev->CreateQuery(D3DQUERYTYPE_OCCLUSION, &occ), D3D_OK);
  occ->Issue(D3DISSUE_BEGIN);
  // Covers the whole target in clip space. The fixture asks for no depth buffer, so no pixel is
  // rejected, and the diagonal shared by the two triangles is counted once: 64 * 48 = 3072
  // samples.
  const float quad[4][3] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
  dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 12);
  occ->Issue(D3DISSUE_END);
  DWORD samples = 0;
  while (occ->GetData(&samples, sizeof samples, D3DGETDATA_FLUSH) == S_FALSE) {
  }
  EXPECT_EQ(samples, DWORD(W * H));
  occ->Release();
}

}  // namespace

namespace {

// The pixel shader writes its own position and facing as a colour, so that the test can read both
// back as numbers.
const char vpos_shader[] = R"(
struct V { float4 pos : POSITION; };
#ifdef VSH
V vsh(float3 p : POSITION) { V o; o.pos = float4(p, 1); return o; }
#endif
#ifdef PSH
float4 psh(float2 vpos : VPOS, float face : VFACE) : COLOR0 { return float4(vpos, face, 1); }
#endif
)";

TEST_F(PipelineTest, PixelPositionAndFacing) {
  useShaders(vpos_shader);
  IDirect3DSurface9* target = nullptr;
  // A float format is needed because the coordinates go above 1 and the facing goes down to -1,
  // which an 8-bit target would clamp. Width and height differ so that swapped axes are noticed.
  ASSERT_EQ(dev->CreateRenderTarget(4, 3, D3DFMT_A32B32G32R32F, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr), D3D_OK);
  dev->SetRenderTarget(0, target);
  dev->SetFVF(D3DFVF_XYZ);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // Both strips cover the whole target; exchanging the two middle vertices reverses the winding.
  // Culling is off, so both get drawn, and the second pass overwrites all pixels of the first
  // without a clear.
  const float clockwise[4][3] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
  const float counter[4][3] = {{-1, 1, 0.5f}, {-1, -1, 0.5f}, {1, 1, 0.5f}, {1, -1, 0.5f}};
  for (float face : {1.f, -1.f}) {
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, face > 0 ? clockwise : counter, 12), D3D_OK);
    std::vector<float> img = readBack<float>(target);
    ASSERT_EQ(img.size(), 4u * 3u * 4u);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) {
        // Four floats per pixel: x = 2, y = 1 starts at (1 * 4 + 2) * 4 = 24. The position is
        // expected as whole numbers, not as centres at one half.
        const float* p = &img[(y * 4 + x) * 4];
        EXPECT_EQ(p[0], float(x)) << x << "," << y;
        EXPECT_EQ(p[1], float(y)) << x << "," << y;
        EXPECT_EQ(p[2], face) << x << "," << y;
      }
  }
  dev->SetRenderTarget(0, backBuffer);
  target->Release();
}

}  // namespace
