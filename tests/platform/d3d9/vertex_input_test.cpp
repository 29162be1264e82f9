// Vertex element types, declaration matching, buffer locks and constants,
// checked by drawing points into a float target and reading the values back.
#include <cmath>

#include "render_fixture.h"

namespace {

// One point per draw at the centre of a 1x1 float target; the pixel receives the
// vertex shader's input of usage TEXCOORD5 as it arrived, plus c0 and c1 of the
// vertex and pixel constants.
const char probe_shader[] = R"(
float4 vsAdd : register(c0);
float4 psAdd : register(c1);
struct V { float4 pos : POSITION; float4 value : TEXCOORD0; };
#ifdef VSH
V vsh(float4 p : POSITION, float4 probe : TEXCOORD5) {
  V o;
  o.pos = float4(p.xy, 0.5, 1);
  o.value = probe + vsAdd;
  return o;
}
#endif
#ifdef PSH
float4 psh(V i) : COLOR0 { return i.value + psAdd; }
#endif
)";

// Each test sends a vertex through declaration, vertex shader and pixel shader, then compares the
// one pixel that comes out. The target stores 32-bit floats, so inputs such as -32768 or 255 come
// back without being clamped to 0..1.
class VertexInputTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    useShaders(probe_shader);
    ASSERT_EQ(dev->CreateRenderTarget(1, 1, D3DFMT_A32B32G32R32F, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr),
              D3D_OK);
    // In Direct3D 9 setting target 0 also resets the viewport to the whole surface, here a single
    // pixel.
    dev->SetRenderTarget(0, target);
  }
  void TearDown() override {
    // googletest runs TearDown even when an ASSERT in SetUp failed, so the target may still be
    // null here.
    if (target) target->Release();
    RenderTest::TearDown();
  }

  // Draws one point whose vertex is {float2 position at 0, probe element at 8}.
  std::vector<float> probe(BYTE type, const void* bytes, size_t size, BYTE usage = D3DDECLUSAGE_TEXCOORD,
                           BYTE index = 5) {
    // The shader reads TEXCOORD5, which the default usage and index match; a caller passing
    // anything else leaves that input without an element.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 8, type, D3DDECLMETHOD_DEFAULT, usage, index},
        D3DDECL_END(),
    };
    IDirect3DVertexDeclaration9* decl = nullptr;
    EXPECT_EQ(dev->CreateVertexDeclaration(elements, &decl), D3D_OK);
    dev->SetVertexDeclaration(decl);
    // The device holds on to the declaration that is set, so the local reference can go before the
    // draw.
    decl->Release();
    // The zeroed first 8 bytes are the position (0, 0). That leaves 24 bytes for the probe
    // element, so `size` must not exceed 24.
    uint8_t vertex[32] = {};
    memcpy(vertex + 8, bytes, size);
    // Clearing to zero keeps an earlier probe's pixel from passing for this one's if nothing is
    // drawn.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_POINTLIST, 1, vertex, sizeof vertex), D3D_OK);
    return readBack<float>(target);
  }

  IDirect3DSurface9* target = nullptr;
};

// Bytes are little-endian: {0, 0, 0xC0, 0x3F} is 0x3FC00000, or 1.5, and the half float 0xC100 is
// -2.5. Types with fewer than four components get 0 for y and z and 1 for w. UBYTE4N divides by
// 255, so 51 becomes 0.2, while UBYTE4 keeps 255 as 255. The expected values hold only while c0
// and c1 are zero, as this test sets neither.
TEST_F(VertexInputTest, ElementTypesConvertAsOnDirect3D) {
  struct Case {
    BYTE type;
    uint8_t bytes[16];
    float expected[4];
  } cases[] = {
      {D3DDECLTYPE_FLOAT1, {0, 0, 0xC0, 0x3F}, {1.5f, 0, 0, 1}},
      {D3DDECLTYPE_FLOAT2, {0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0}, {1, -2, 0, 1}},
      {D3DDECLTYPE_FLOAT4, {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40, 0, 0, 0x80, 0x40}, {1, 2, 3, 4}},
      {D3DDECLTYPE_D3DCOLOR, {0x00, 0x33, 0xFF, 0x66}, {1, 0.2f, 0, 0.4f}},  // B, G, R, A in memory
      {D3DDECLTYPE_UBYTE4, {1, 2, 3, 255}, {1, 2, 3, 255}},
      {D3DDECLTYPE_UBYTE4N, {0, 51, 102, 255}, {0, 0.2f, 0.4f, 1}},
      {D3DDECLTYPE_SHORT2, {0xFF, 0xFF, 0x10, 0x00}, {-1, 16, 0, 1}},
      {D3DDECLTYPE_SHORT4, {1, 0, 2, 0, 3, 0, 0x00, 0x80}, {1, 2, 3, -32768}},
      {D3DDECLTYPE_FLOAT16_2, {0x00, 0x3C, 0x00, 0xC1}, {1, -2.5f, 0, 1}},
      {D3DDECLTYPE_FLOAT16_4, {0x00, 0x38, 0x00, 0x40, 0x00, 0x42, 0x00, 0x44}, {0.5f, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    // All 16 bytes are copied whatever the type; those a row doesn't list are zero.
    std::vector<float> got = probe(c.type, c.bytes, sizeof c.bytes);
    ASSERT_EQ(got.size(), 4u);
    // The tolerance is for fractions such as 51/255, which floats can't hold exactly. The cast
    // prints the type as a number, since a BYTE would print as a character.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-3) << int(c.type) << " component " << i;
  }
}

TEST_F(VertexInputTest, InputsTheDeclarationLacksReadZeroZeroZeroOne) {
  const float value[4] = {5, 6, 7, 8};
  // The element is declared as TEXCOORD4, so the shader's TEXCOORD5 must not pick up 5, 6, 7, 8
  // merely because it sits at the same offset.
  std::vector<float> got = probe(D3DDECLTYPE_FLOAT4, value, sizeof value, D3DDECLUSAGE_TEXCOORD, 4);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], 0.f);
  EXPECT_EQ(got[1], 0.f);
  EXPECT_EQ(got[2], 0.f);
  // The 1 also proves that the point was drawn, as the cleared pixel has 0 here.
  EXPECT_EQ(got[3], 1.f);
}

TEST_F(VertexInputTest, ConstantsChangeBetweenDraws) {
  const float value[4] = {1, 1, 1, 1};
  float vsAdd[4] = {1, 2, 3, 4}, psAdd[4] = {10, 20, 30, 40};
  dev->SetVertexShaderConstantF(0, vsAdd, 1);
  dev->SetPixelShaderConstantF(1, psAdd, 1);
  std::vector<float> first = probe(D3DDECLTYPE_FLOAT4, value, sizeof value);
  // One component changes in each set: x goes from 1+1+10 = 12 to 1+100+10 = 111, and w from
  // 1+4+40 = 45 to 1+4+0 = 5. The middle two must stay as they were.
  vsAdd[0] = 100;
  psAdd[3] = 0;
  dev->SetVertexShaderConstantF(0, vsAdd, 1);
  dev->SetPixelShaderConstantF(1, psAdd, 1);
  std::vector<float> second = probe(D3DDECLTYPE_FLOAT4, value, sizeof value);
  const float expectFirst[4] = {12, 23, 34, 45}, expectSecond[4] = {111, 23, 34, 5};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(first[i], expectFirst[i]) << i;
    EXPECT_EQ(second[i], expectSecond[i]) << i;
  }
  float back[4] = {};
  EXPECT_EQ(dev->GetPixelShaderConstantF(1, back, 1), D3D_OK);
  EXPECT_EQ(back[0], 10.f);
  // Pixel constants end at c223 and vertex constants at c255. Two registers from 255 would run
  // past the end, while one just fits.
  EXPECT_EQ(dev->SetPixelShaderConstantF(224, psAdd, 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->SetVertexShaderConstantF(255, psAdd, 2), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->SetVertexShaderConstantF(255, psAdd, 1), D3D_OK);
}

const char matrix_shader[] = R"(
float4x4 world : register(c4);
struct V { float4 pos : POSITION; float4 value : TEXCOORD0; };
#ifdef VSH
V vsh(float4 p : POSITION, float4 probe : TEXCOORD5) {
  V o;
  o.pos = float4(p.xy, 0.5, 1);
  o.value = mul(probe, world);
  return o;
}
#endif
#ifdef PSH
float4 psh(V i) : COLOR0 { return i.value; }
#endif
)";

TEST_F(VertexInputTest, MatricesPackByColumnAsOnDirect3D) {
  useShaders(matrix_shader);
  // Registers c4..c7 hold the matrix's columns: this one moves points by (5, 6, 7).
  const float columns[16] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1};
  // mul(probe, world) takes the dot product of the point with each column, one register apiece: x
  // = 1*1 + 1*5 = 6. Were the registers read as rows, the result would be (1, 2, 3, 39).
  dev->SetVertexShaderConstantF(4, columns, 4);
  const float point[4] = {1, 2, 3, 1};
  std::vector<float> got = probe(D3DDECLTYPE_FLOAT4, point, sizeof point);
  const float expected[4] = {6, 8, 10, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], expected[i]) << i;
}

TEST_F(VertexInputTest, BufferLocksUploadWhatWasWritten) {
  const D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
      {0, 8, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 5},
      D3DDECL_END(),
  };
  IDirect3DVertexDeclaration9* decl = nullptr;
  ASSERT_EQ(dev->CreateVertexDeclaration(elements, &decl), D3D_OK);
  dev->SetVertexDeclaration(decl);
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(dev->CreateVertexBuffer(2 * 24, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &vb, nullptr),
            D3D_OK);
  // The buffer is bound before it is filled, so the draws must see data written after the binding.
  dev->SetStreamSource(0, vb, 0, 24);
  const float a[6] = {0, 0, 1, 2, 3, 4}, b[6] = {0, 0, 9, 8, 7, 6};
  void* p = nullptr;
  ASSERT_EQ(vb->Lock(0, 24, &p, D3DLOCK_DISCARD), D3D_OK);
  memcpy(p, a, 24);
  ASSERT_EQ(vb->Unlock(), D3D_OK);
  ASSERT_EQ(vb->Lock(24, 24, &p, D3DLOCK_NOOVERWRITE), D3D_OK);  // the second vertex only
  memcpy(p, b, 24);
  void* nested = nullptr;
  // Size 0 locks the whole buffer. This lock is taken while the previous one is still open, so two
  // Unlocks are needed and a third is refused. The first vertex must have survived the NOOVERWRITE
  // lock.
  ASSERT_EQ(vb->Lock(0, 0, &nested, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(memcmp(nested, a, 24), 0);
  ASSERT_EQ(vb->Unlock(), D3D_OK);
  ASSERT_EQ(vb->Unlock(), D3D_OK);
  EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
  // The buffer has 48 bytes: 40 + 16 ends at 56, and offset 49 is already past the end even with
  // size 0.
  EXPECT_EQ(vb->Lock(40, 16, &p, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(vb->Lock(49, 0, &p, 0), D3DERR_INVALIDCALL);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
  ASSERT_EQ(dev->DrawPrimitive(D3DPT_POINTLIST, 0, 1), D3D_OK);
  std::vector<float> first = readBack<float>(target);
  // Start vertex 1 reads from byte 24, the part written by the second lock.
  ASSERT_EQ(dev->DrawPrimitive(D3DPT_POINTLIST, 1, 1), D3D_OK);
  std::vector<float> second = readBack<float>(target);
  EXPECT_EQ(first[0], 1.f);
  EXPECT_EQ(first[3], 4.f);
  EXPECT_EQ(second[0], 9.f);
  EXPECT_EQ(second[3], 6.f);
  decl->Release();
  // Unbinding drops the device's hold on the buffer, so that the final Release can bring the count
  // to 0.
  dev->SetStreamSource(0, nullptr, 0, 0);
  EXPECT_EQ(vb->Release(), 0u);
}

TEST_F(VertexInputTest, DeclarationsValidateAndReadBack) {
  const D3DVERTEXELEMENT9 good[] = {
      {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
      {1, 0, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 10},
      D3DDECL_END(),
  };
  IDirect3DVertexDeclaration9* decl = nullptr;
  ASSERT_EQ(dev->CreateVertexDeclaration(good, &decl), D3D_OK);
  UINT n = 0;
  // A null array asks for the count alone, which includes the end marker: two elements and
  // D3DDECL_END make 3.
  ASSERT_EQ(decl->GetDeclaration(nullptr, &n), D3D_OK);
  EXPECT_EQ(n, 3u);
  D3DVERTEXELEMENT9 back[3];
  ASSERT_EQ(decl->GetDeclaration(back, &n), D3D_OK);
  // Elements are 8 bytes without padding, so comparing raw memory is exact.
  EXPECT_EQ(memcmp(back, good, sizeof good), 0);
  decl->Release();
  struct Bad {
    const char* what;
    D3DVERTEXELEMENT9 element;
  } bad[] = {
      {"stream 16", {16, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}},
      {"type 17", {0, 0, D3DDECLTYPE_UNUSED, 0, D3DDECLUSAGE_POSITION, 0}},
      {"type 13", {0, 0, 13, 0, D3DDECLUSAGE_POSITION, 0}},
      {"usage 14", {0, 0, D3DDECLTYPE_FLOAT3, 0, 14, 0}},
  };
  // Each list is properly terminated and has one field out of range, so only that field can cause
  // the refusal.
  for (const Bad& b : bad) {
    D3DVERTEXELEMENT9 list[2] = {b.element, D3DDECL_END()};
    decl = nullptr;
    EXPECT_EQ(dev->CreateVertexDeclaration(list, &decl), D3DERR_INVALIDCALL) << b.what;
    EXPECT_EQ(decl, nullptr);
  }
  // With no end marker within the permitted length, creation must fail instead of searching on.
  D3DVERTEXELEMENT9 unterminated[MAXD3DDECLLENGTH + 1];
  for (D3DVERTEXELEMENT9& e : unterminated) e = {0, 0, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_TEXCOORD, 0};
  EXPECT_EQ(dev->CreateVertexDeclaration(unterminated, &decl), D3DERR_INVALIDCALL);
}

// Offsets add up in FVF order: the position takes 12 bytes, the colour 4 and each two-float
// texture coordinate 8, giving 0, 12, 16 and 24. The count of 5 includes the end marker.
TEST_F(VertexInputTest, FvfCodesBecomeDeclarations) {
  ASSERT_EQ(dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | (2u << D3DFVF_TEXCOUNT_SHIFT)), D3D_OK);
  IDirect3DVertexDeclaration9* decl = nullptr;
  ASSERT_EQ(dev->GetVertexDeclaration(&decl), D3D_OK);
  D3DVERTEXELEMENT9 e[8];
  UINT n = 0;
  decl->GetDeclaration(e, &n);
  ASSERT_EQ(n, 5u);
  struct Expect {
    WORD offset;
    BYTE type, usage, index;
  } expected[] = {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
                  {12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0},
                  {16, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0},
                  {24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(e[i].Offset, expected[i].offset) << i;
    EXPECT_EQ(e[i].Type, expected[i].type) << i;
    EXPECT_EQ(e[i].Usage, expected[i].usage) << i;
    EXPECT_EQ(e[i].UsageIndex, expected[i].index) << i;
  }
  DWORD fvf = 0;
  dev->GetFVF(&fvf);
  // 0x200 is the texture count 2 shifted left by 8, so the code reads back just as it was set.
  EXPECT_EQ(fvf, DWORD(D3DFVF_XYZ | D3DFVF_DIFFUSE | 0x200));
  decl->Release();
}

}  // namespace
