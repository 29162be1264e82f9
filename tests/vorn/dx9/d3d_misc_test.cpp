/*
 * Checks vertex declarations built from compact element lists, and the questions asked of the
 * device about modes, formats and memory. The lists are turned into Direct3D elements and the
 * results are reused for equal lists, so the tests compare both the pointers and the elements read
 * back from the device.
 */
#include "dx9_fixture.h"

namespace {

using VertexDecls = Dx9Test;
using DeviceQueries = Dx9Test;

// The fields are offset, stream, type, usage and usage index: {12, 0, 5, 2, 0} is a D3DCOLOR at
// byte 12 of stream 0, used as COLOR0. Stream 255 ends the list, and without it the walk would not
// stop here.
const VDeclElem pos_color_uv[] = {{0, 0, 3, 0, 0}, {12, 0, 5, 2, 0}, {16, 0, 2, 3, 0}, {0, 255, 0, 0, 0}};

TEST_F(VertexDecls, SameListGivesTheSameDeclaration) {
  IDirect3DVertexDeclaration9* a = get_vdecl(pos_color_uv);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(get_vdecl(pos_color_uv), a);
  const VDeclElem other[] = {{0, 0, 3, 0, 0}, {0, 1, 4, 3, 1}, {0, 255, 0, 0, 0}};
  EXPECT_NE(get_vdecl(other), a);
}

TEST_F(VertexDecls, CodesBecomeDirect3DElements) {
  const VDeclElem all[] = {{0, 0, 1, 0, 0},  {4, 0, 2, 1, 0},  {12, 0, 3, 2, 0}, {24, 0, 4, 3, 1},
                           {40, 0, 5, 4, 0}, {44, 1, 6, 3, 2}, {0, 2, 7, 3, 3},  {8, 2, 8, 3, 4},
                           {12, 2, 9, 3, 5}, {16, 2, 10, 3, 6}, {0, 255, 0, 0, 0}};
  D3DVERTEXELEMENT9 got[16];
  UINT n = 16;
  ASSERT_EQ(get_vdecl(all)->GetDeclaration(got, &n), D3D_OK);
  // Ten elements and the end marker, which Direct3D counts too.
  ASSERT_EQ(n, 11u);
  const BYTE types[] = {D3DDECLTYPE_FLOAT1, D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3,    D3DDECLTYPE_FLOAT4,
                        D3DDECLTYPE_D3DCOLOR, D3DDECLTYPE_SHORT2, D3DDECLTYPE_SHORT4, D3DDECLTYPE_UBYTE4,
                        D3DDECLTYPE_FLOAT16_2, D3DDECLTYPE_FLOAT16_4};
  const BYTE usages[] = {D3DDECLUSAGE_POSITION, D3DDECLUSAGE_NORMAL,   D3DDECLUSAGE_COLOR,    D3DDECLUSAGE_TEXCOORD,
                         D3DDECLUSAGE_TANGENT,  D3DDECLUSAGE_TEXCOORD, D3DDECLUSAGE_TEXCOORD, D3DDECLUSAGE_TEXCOORD,
                         D3DDECLUSAGE_TEXCOORD, D3DDECLUSAGE_TEXCOORD};
  for (int i = 0; i < 10; i++) {
    EXPECT_EQ(got[i].Stream, all[i].stream) << i;
    EXPECT_EQ(got[i].Offset, all[i].offset) << i;
    EXPECT_EQ(got[i].Type, types[i]) << i;
    EXPECT_EQ(got[i].Method, D3DDECLMETHOD_DEFAULT) << i;
    EXPECT_EQ(got[i].Usage, usages[i]) << i;
    EXPECT_EQ(got[i].UsageIndex, all[i].usageIndex) << i;
  }
  EXPECT_EQ(got[10].Stream, 0xFF);
}

TEST_F(VertexDecls, ThirtyOneElementsFitAndThirtyTwoAreFatal) {
  VDeclElem list[33];
  // Each pair of usage and index must be unique within a declaration. The first 16 elements are
  // TEXCOORD0 to 15 and the rest NORMAL0 to 15, so element 20 is NORMAL4 at byte 80.
  for (int i = 0; i < 32; i++) list[i] = {uint16_t(4 * i), 0, 1, uint8_t(i < 16 ? 3 : 1), uint8_t(i & 15)};
  list[31] = {0, 255, 0, 0, 0};
  EXPECT_NE(get_vdecl(list), nullptr);
  // Puts back the element that the end marker had replaced, so the list now has 32 elements before
  // its end.
  list[31] = {124, 0, 1, 1, 15};
  list[32] = {0, 255, 0, 0, 0};
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(get_vdecl(list), ::testing::ExitedWithCode(100), "d3d_misc.cpp\\([0-9]+\\): failed ASSERT\\(i<MAX_VDECL_LEN\\)");
}

TEST_F(DeviceQueries, FlushAndTextureMemory) {
  flush_gpu();
  EXPECT_GT(get_free_texmem(), 0u);
}

TEST_F(DeviceQueries, ModesAreAddedOnce) {
  DynArray<D3dMode> modes;
  get_d3d_modes(modes);
  ASSERT_GT(modes.num, 0);
  int n = modes.num;
  // The second call gets the list already filled and must find each size in it.
  get_d3d_modes(modes);
  EXPECT_EQ(modes.num, n);
  for (int i = 0; i < modes.num; i++)
    for (int j = i + 1; j < modes.num; j++)
      EXPECT_FALSE(modes[i].width == modes[j].width && modes[i].height == modes[j].height);
}

TEST_F(DeviceQueries, FormatChecks) {
  EXPECT_TRUE(check_render_target_format(TEXFMT_A8R8G8B8));
  EXPECT_TRUE(check_render_target_format(TEXFMT_A16B16G16R16F));
  EXPECT_TRUE(check_vertex_texture_format(TEXFMT_R32F));
  // Zero and a code that is no known format are refused and do not stop the program.
  EXPECT_FALSE(check_render_target_format(0));
  EXPECT_FALSE(check_vertex_texture_format(99));
}

}  // namespace
