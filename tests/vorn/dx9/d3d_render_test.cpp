/*
 * Calls the helpers that set render, sampler, transform and target state, then reads the state
 * back from the device itself, so a helper that only remembered a value would fail. The later
 * tests also move pixels: they clear or upload a target, copy it and read it back through a
 * transfer that must be ended before the next one begins. Draws are checked by the log lines that
 * refused calls leave. Device state carries over from one helper to the next, so the order of
 * calls within a test matters.
 */
#include "d3d_render.h"

#include <cmath>

#include "dx9_fixture.h"

namespace {

using RenderStates = Dx9Test;

DWORD rs(D3DRENDERSTATETYPE s) {
  // A value that no state here is expected to have, so a failed read shows as a mismatch.
  DWORD v = 0xDEADBEEF;
  d3d->GetRenderState(s, &v);
  return v;
}

DWORD samp(DWORD stage, D3DSAMPLERSTATETYPE s) {
  DWORD v = 0xDEADBEEF;
  d3d->GetSamplerState(stage, s, &v);
  return v;
}

TEST_F(RenderStates, BlendModes) {
  struct Row {
    void (*set)();
    DWORD src, dst, op, separate;
  };
  const Row rows[] = {
      {set_blend_alpha, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, FALSE},
      {set_blend_prealpha, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, FALSE},
      {set_blend_additive, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, FALSE},
      {set_blend_smooth_add, D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR, D3DBLENDOP_ADD, FALSE},
      {set_blend_multiply, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, FALSE},
      {set_blend_multiply_2x, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD, FALSE},
      {set_blend_max, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MAX, FALSE},
      {set_blend_min, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MIN, FALSE},
      {set_blend_oit, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, TRUE},
  };
  for (const Row& r : rows) {
    // Blending is switched off before each row, so the enable flag below can only come from the
    // setter under test.
    set_blend_none();
    r.set();
    EXPECT_EQ(rs(D3DRS_ALPHABLENDENABLE), DWORD(TRUE));
    EXPECT_EQ(rs(D3DRS_SRCBLEND), r.src);
    EXPECT_EQ(rs(D3DRS_DESTBLEND), r.dst);
    EXPECT_EQ(rs(D3DRS_BLENDOP), r.op);
    EXPECT_EQ(rs(D3DRS_SEPARATEALPHABLENDENABLE), r.separate);
  }
  // The last row's mode is still set here. Its colours add up, while the target's alpha is
  // multiplied by one minus the source alpha: 0.8 under a source of 0.25 becomes 0.6.
  EXPECT_EQ(rs(D3DRS_SRCBLENDALPHA), DWORD(D3DBLEND_ZERO));
  EXPECT_EQ(rs(D3DRS_DESTBLENDALPHA), DWORD(D3DBLEND_INVSRCALPHA));
  // A plain mode after that one has to switch the separate alpha factors off, or its alpha would
  // still be blended with them.
  set_blend_alpha();
  EXPECT_EQ(rs(D3DRS_SEPARATEALPHABLENDENABLE), DWORD(FALSE));
  set_blend_none();
  EXPECT_EQ(rs(D3DRS_ALPHABLENDENABLE), DWORD(FALSE));
  EXPECT_EQ(rs(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));  // left as it was
}

TEST_F(RenderStates, FixedFunctionHelpers) {
  // The argument becomes the reference value: with 1 and GREATEREQUAL only pixels of alpha 0 are
  // dropped. An argument of 0 turns the test off.
  set_atest(1);
  EXPECT_EQ(rs(D3DRS_ALPHATESTENABLE), DWORD(TRUE));
  EXPECT_EQ(rs(D3DRS_ALPHAFUNC), DWORD(D3DCMP_GREATEREQUAL));
  EXPECT_EQ(rs(D3DRS_ALPHAREF), 1u);
  set_atest(0);
  EXPECT_EQ(rs(D3DRS_ALPHATESTENABLE), DWORD(FALSE));
  // Only the sign counts: negative culls CW, zero culls nothing, and 7 culls CCW just as 1 does.
  const int modes[] = {-1, 0, 1, 7};
  const DWORD culls[] = {D3DCULL_CW, D3DCULL_NONE, D3DCULL_CCW, D3DCULL_CCW};
  for (int i = 0; i < 4; i++) {
    set_cull_mode(modes[i]);
    EXPECT_EQ(rs(D3DRS_CULLMODE), culls[i]) << modes[i];
  }
  // 5 is red (1) plus blue (4), passed through as the Direct3D mask.
  set_color_write_mask(5);
  EXPECT_EQ(rs(D3DRS_COLORWRITEENABLE), 5u);
  set_zenable(false);
  set_zwrite(false);
  set_wireframe(true);
  EXPECT_EQ(rs(D3DRS_ZENABLE), 0u);
  EXPECT_EQ(rs(D3DRS_ZWRITEENABLE), 0u);
  EXPECT_EQ(rs(D3DRS_FILLMODE), DWORD(D3DFILL_WIREFRAME));
  set_wireframe(false);
  EXPECT_EQ(rs(D3DRS_FILLMODE), DWORD(D3DFILL_SOLID));
  set_stencil_test(0xF0, 3, D3DCMP_EQUAL);
  EXPECT_EQ(rs(D3DRS_STENCILENABLE), DWORD(TRUE));
  EXPECT_EQ(rs(D3DRS_STENCILMASK), 0xF0u);
  EXPECT_EQ(rs(D3DRS_STENCILREF), 3u);
  EXPECT_EQ(rs(D3DRS_STENCILFUNC), DWORD(D3DCMP_EQUAL));
  // A mask of 0 would compare no bits, and is taken as the request to turn the stencil test off.
  set_stencil_test(0, 3, D3DCMP_EQUAL);
  EXPECT_EQ(rs(D3DRS_STENCILENABLE), DWORD(FALSE));
  // The bits become the write mask, so the replace touches only them. With 0 the pass operation
  // goes back to KEEP.
  set_stencil_replace_bits(2);
  EXPECT_EQ(rs(D3DRS_STENCILWRITEMASK), 2u);
  EXPECT_EQ(rs(D3DRS_STENCILPASS), DWORD(D3DSTENCILOP_REPLACE));
  EXPECT_EQ(rs(D3DRS_STENCILFAIL), DWORD(D3DSTENCILOP_KEEP));
  set_stencil_replace_bits(0);
  EXPECT_EQ(rs(D3DRS_STENCILPASS), DWORD(D3DSTENCILOP_KEEP));
  // The last two arguments are the right and bottom edges, not a size: as a height, 40 would put
  // the bottom at 42.
  set_scissor(1, 2, 30, 40);
  EXPECT_EQ(rs(D3DRS_SCISSORTESTENABLE), DWORD(TRUE));
  RECT r;
  d3d->GetScissorRect(&r);
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.bottom, 40);
  disable_scissor();
  EXPECT_EQ(rs(D3DRS_SCISSORTESTENABLE), DWORD(FALSE));
}

TEST_F(RenderStates, SamplerHelpers) {
  struct Row {
    int u, v, w;
    DWORD au, av, aw;
  };
  // In these rows -1 gives an axis the mode of the one before it: {0, -1, 2} wraps v like u, and
  // {0, 1, -1} clamps w like v. 0 is wrap, 2 is border, and both 1 and 5 clamp.
  const Row rows[] = {
      {1, -1, -1, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP},
      {0, 1, -1, D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP},
      {0, -1, 2, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, D3DTADDRESS_BORDER},
      {2, 5, 0, D3DTADDRESS_BORDER, D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP},
  };
  for (const Row& r : rows) {
    set_texture_address(3, r.u, r.v, r.w);
    EXPECT_EQ(samp(3, D3DSAMP_ADDRESSU), r.au);
    EXPECT_EQ(samp(3, D3DSAMP_ADDRESSV), r.av);
    EXPECT_EQ(samp(3, D3DSAMP_ADDRESSW), r.aw);
  }
  // Vertex texture samplers have stage numbers of their own, far above the pixel samplers', and
  // the helper must pass them on unchanged.
  set_texture_filter(D3DVERTEXTEXTURESAMPLER0, false);
  EXPECT_EQ(samp(D3DVERTEXTEXTURESAMPLER0, D3DSAMP_MAGFILTER), DWORD(D3DTEXF_POINT));
  EXPECT_EQ(samp(D3DVERTEXTEXTURESAMPLER0, D3DSAMP_MIPFILTER), DWORD(D3DTEXF_POINT));
  set_texture_filter_top_level(2);
  EXPECT_EQ(samp(2, D3DSAMP_MINFILTER), DWORD(D3DTEXF_LINEAR));
  // Filtering stays linear within the level, but with no mip filter only the top level is read.
  EXPECT_EQ(samp(2, D3DSAMP_MIPFILTER), DWORD(D3DTEXF_NONE));
  // init_d3d's defaults on the pixel samplers
  EXPECT_EQ(samp(15, D3DSAMP_MINFILTER), DWORD(D3DTEXF_LINEAR));
  EXPECT_EQ(samp(15, D3DSAMP_ADDRESSW), DWORD(D3DTADDRESS_CLAMP));
}

TEST_F(RenderStates, PerspectiveAndGlobalTransform) {
  set_proj_tm(float(M_PI) / 2, 2.0f, 1.0f, 101.0f);
  D3DMATRIX p;
  d3d->GetTransform(D3DTS_PROJECTION, &p);
  // far / (far - near), with near 1 and far 101. Depth then runs from 0 to 1: z = 1 gives q - q =
  // 0, and z = 101 gives 101q - q = 101, which the divide by w = 101 turns into 1.
  const float q = 101.0f / 100.0f;
  // The height scale is 1 / tan(45 degrees) = 1, and the aspect of 2 halves it to 0.5 for the
  // width.
  const float expected[4][4] = {{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, q, 1}, {0, 0, -q, 0}};
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_NEAR(p.m[i][j], expected[i][j], 1e-6f) << i << "," << j;
  // A quarter turn about z with a move by (3, 4, 5). Vectors are rows, so the move stands in the
  // last row.
  Matrix44 view(make_vec4(0, 1, 0, 0), make_vec4(-1, 0, 0, 0), make_vec4(0, 0, 1, 0), make_vec4(3, 4, 5, 1));
  set_view_tm(view);
  Matrix44 glob;
  get_glob_tm(glob);
  // _mm_store_ps needs an address aligned to 16 bytes.
  alignas(16) float row[4];
  _mm_store_ps(row, glob.r[3]);  // (3, 4, 5, 1) x projection
  // 3 * 0.5, then 4 * 1, then 5q - q = 4.04, and w takes the view depth, 5.
  EXPECT_NEAR(row[0], 1.5f, 1e-5f);
  EXPECT_NEAR(row[1], 4.0f, 1e-5f);
  EXPECT_NEAR(row[2], 5 * q - q, 1e-5f);
  EXPECT_NEAR(row[3], 5.0f, 1e-5f);
  _mm_store_ps(row, glob.r[0]);  // (0, 1, 0, 0) x projection
  EXPECT_NEAR(row[0], 0.0f, 1e-6f);
  // This tells the order of the product: view times projection gives 1 here, projection times view
  // would give 0.5.
  EXPECT_NEAR(row[1], 1.0f, 1e-6f);
}

TEST_F(RenderStates, DrawsWithNoPrimitivesMakeNoCall) {
  set_shader(nullptr);
  draw_prim(D3DPT_TRIANGLELIST, 0, 0);
  draw_indexed(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 0);
  EXPECT_EQ(test_log().find("draw_"), std::string::npos);
  // The same state with one primitive does reach the device and logs its refusal, which proves
  // that the two empty draws above were silent because they were never made.
  draw_prim(D3DPT_TRIANGLELIST, 0, 1);  // no shader pair: the device refuses
  EXPECT_NE(test_log().find("draw_prim failed (code 0x8876086C)"), std::string::npos);
}

TEST_F(RenderStates, TargetsAndTransfers) {
  Texture* rt = create_render_target(8, 4, TEXFMT_A8R8G8B8);
  // The last argument chooses whether the scene's depth surface is bound with the target or none
  // at all.
  set_render_target(rt, 0, true);
  IDirect3DSurface9* depth = nullptr;
  d3d->GetDepthStencilSurface(&depth);
  EXPECT_EQ(depth, scene_depth_surface);
  // The getter adds a reference, which has to be given back.
  if (depth) depth->Release();
  clear_view(0xFF102030);
  set_render_target(rt, 0, false);
  // Nulled first, so the pointer from the earlier call cannot be mistaken for a result.
  depth = nullptr;
  d3d->GetDepthStencilSurface(&depth);
  EXPECT_EQ(depth, nullptr);
  int pitch = 0;
  auto* p = static_cast<uint32_t*>(read_render_target(rt, pitch));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0xFF102030u);
  // The first read is still open, so the second gets null. Ending works once, and the next end
  // reports that nothing was open.
  EXPECT_EQ(read_render_target(rt, pitch), nullptr);  // one transfer at a time
  EXPECT_TRUE(end_read_render_target(rt));
  EXPECT_FALSE(end_read_render_target(rt));
  auto* up = static_cast<uint8_t*>(begin_texture_upload(rt, pitch));
  ASSERT_NE(up, nullptr);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 8; x++) reinterpret_cast<uint32_t*>(up + y * pitch)[x] = 0xFF000000u | uint32_t(x * 16 + y);
  EXPECT_TRUE(end_texture_upload(rt));
  p = static_cast<uint32_t*>(read_render_target(rt, pitch));
  ASSERT_NE(p, nullptr);
  // Pixel 5 of row 3 holds 5 * 16 + 3 = 0x53. The pitch is divided by 4 because p steps in whole
  // pixels.
  EXPECT_EQ(p[3 * pitch / 4 + 5], 0xFF000053u);
  end_read_render_target(rt);
  set_back_buffer_target();
  clear_view_color(0xFF00FF00);
  Texture* copy = create_render_target(W, H, TEXFMT_A8R8G8B8);
  EXPECT_TRUE(copy_back_buffer_to_texture(copy));
  EXPECT_FALSE(copy_back_buffer_to_texture(nullptr));
  p = static_cast<uint32_t*>(read_render_target(copy, pitch));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[10], 0xFF00FF00u);
  end_read_render_target(copy);
}

TEST_F(RenderStates, SceneTargetCopiesIntoATexture) {
  set_scene_target();
  IDirect3DSurface9* target = nullptr;
  d3d->GetRenderTarget(0, &target);
  EXPECT_EQ(target, scene_color_surface);
  if (target) target->Release();
  clear_view(0xFF405060);
  Texture* rt = create_screen_render_target();
  copy_scene_to_texture(rt);
  int pitch = 0;
  auto* p = static_cast<uint32_t*>(read_render_target(rt, pitch));
  ASSERT_NE(p, nullptr);
  // The last pixel of the last row, so the copy must have covered the whole surface: with unpadded
  // rows it is index 47 * 64 + 63 = 3071.
  EXPECT_EQ(p[(H - 1) * pitch / 4 + W - 1], 0xFF405060u);
  end_read_render_target(rt);
}

TEST_F(RenderStates, CopyTextureOfAnEmptyRecordIsFatal) {
  Texture* rt = create_render_target(8, 4, TEXFMT_A8R8G8B8);
  // A record of zeros holds no Direct3D texture. Each call below pairs it with at most one real
  // target, so the assert text tells which side was checked.
  Texture empty = {};
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(copy_texture(&empty, rt), ::testing::ExitedWithCode(100), "failed ASSERT\\(fromTex\\)");
  EXPECT_EXIT(copy_texture(rt, &empty), ::testing::ExitedWithCode(100), "failed ASSERT\\(toTex\\)");
  EXPECT_EXIT(copy_scene_to_texture(&empty), ::testing::ExitedWithCode(100), "failed ASSERT\\(t\\)");
}

}  // namespace
