// One frame drawn the way the engine draws: a shader from create_shader, a
// vertex buffer from the table, a cached declaration, blend helpers and draw
// calls inside render_d3d, presented and read back from the front buffer.
#include <sys/stat.h>

#include "d3d_render.h"
#include "d3d_shaders.h"
#include "dx9_fixture.h"

namespace {

// The registers must match the calls in draw_frame: toClip is set as vertex constant 0 and tint as
// pixel constant 1.
const char frame_include[] = "float4 toClip : register(c0);\nfloat4 tint : register(c1);\n";

// One source holds both stages, and VSH or PSH selects which is compiled. The xy part of toClip
// scales a position and the zw part shifts it.
const char frame_source[] = R"(#include "dx9frame/frame.inc"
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

struct Vertex {
  float x, y, z;
  uint32_t color;
};

// The offsets follow Vertex: the color starts at byte 12, after three floats of 4 bytes. The last
// entry describes no data and ends the list, as get_vdecl receives no length.
const VDeclElem frame_decl[] = {{0, 0, 3, 0, 0}, {12, 0, 5, 2, 0}, {0, 255, 0, 0, 0}};

// These are globals because onRender is a plain function pointer and cannot capture anything. They
// must be set before the frame is rendered.
Shader* frame_shader;
VBuffer* frame_vb;

// Two triangles covering the pixels [x0, x1) x [y0, y1), edges on pixel corners.
void put_rect(Vertex* v, float x0, float y0, float x1, float y1, uint32_t color) {
  // Direct3D 9 has pixel centers at whole coordinates, so edges move by half a pixel. The range 8
  // to 24 becomes 7.5 to 23.5 and covers pixels 8 to 23.
  x0 -= 0.5f, y0 -= 0.5f, x1 -= 0.5f, y1 -= 0.5f;
  const Vertex corners[6] = {{x0, y0, 0.5f, color}, {x1, y0, 0.5f, color}, {x0, y1, 0.5f, color},
                             {x1, y0, 0.5f, color}, {x1, y1, 0.5f, color}, {x0, y1, 0.5f, color}};
  for (int i = 0; i < 6; i++) v[i] = corners[i];
}

void draw_frame() {
  set_back_buffer_target();
  clear_view_color(0xFF000000);
  set_cull_mode(0);
  set_zenable(false);
  set_shader(frame_shader);
  // Maps pixels to clip space for the fixture's 64 x 48 window: x = 32 gives 32 * 2 / 64 - 1 = 0,
  // and y = 0 gives 1, the top edge. A change of W or H must be repeated here.
  const float toClip[4] = {2.0f / 64, -2.0f / 48, -1, 1};
  const float tint[4] = {1, 1, 1, 1};
  set_vs_consts(0, toClip, 1);
  set_ps_consts(1, tint, 1);
  set_vdecl(get_vdecl(frame_decl));
  set_vbuf(0, frame_vb, 0, sizeof(Vertex));
  set_blend_none();
  draw_prim(D3DPT_TRIANGLELIST, 0, 2);
  // The second rectangle, starting at vertex 6, is added to what is already there, so green over
  // red gives yellow and the order of the two draws matters.
  set_blend_additive();
  draw_prim(D3DPT_TRIANGLELIST, 6, 2);
}

using Frame = Dx9Test;

TEST_F(Frame, DrawnWithTheHelpersReadsBack) {
  // write_text_file creates no folders, so they come first. The result is ignored because the
  // scratch folder is shared and the other test may have made them already.
  mkdir((scratch_dir() + "dx9frame").c_str(), 0755);
  mkdir((scratch_dir() + "cache/dx9frame").c_str(), 0755);
  write_text_file("dx9frame/frame.inc", frame_include);
  write_text_file("dx9frame/frame.sh", frame_source);
  frame_shader = create_shader("dx9frame/frame.sh", nullptr);
  frame_vb = create_vbuf(12 * sizeof(Vertex), BUF_STATIC);
  auto* v = static_cast<Vertex*>(lock_vbuf(frame_vb, 0, 0));
  ASSERT_NE(v, nullptr);
  // Red covers pixels 8 to 23 by 4 to 19 and green 16 to 31 by 12 to 27, so they overlap in 16 to
  // 23 by 12 to 19.
  put_rect(v, 8, 4, 24, 20, 0xFFFF0000);
  put_rect(v + 6, 16, 12, 32, 28, 0xFF00FF00);
  unlock_vbuf(frame_vb);
  scene_calls.onRender = draw_frame;
  ASSERT_TRUE(render_after_gpu_idle());
  ASSERT_TRUE(present_frame(true));
  EXPECT_EQ(test_log().find("failed"), std::string::npos);
  int w = 0, h = 0, pitch = 0;
  uint8_t* p = capture_front_buffer(w, h, pitch);
  ASSERT_NE(p, nullptr);
  auto pixel = [&](int x, int y) { return reinterpret_cast<const uint32_t*>(p + y * pitch)[x]; };
  struct Probe {
    int x, y;
    uint32_t argb;
  };
  // The probes sit on both sides of the edges, so a shift by one pixel is noticed: (8, 4) is the
  // first red pixel, while (7, 4) and (8, 3) are still black.
  const Probe probes[] = {{8, 4, 0xFFFF0000},   {15, 11, 0xFFFF0000}, {23, 19, 0xFFFFFF00}, {16, 12, 0xFFFFFF00},
                          {24, 19, 0xFF00FF00}, {31, 27, 0xFF00FF00}, {7, 4, 0xFF000000},   {8, 3, 0xFF000000},
                          {32, 27, 0xFF000000}, {31, 28, 0xFF000000}, {60, 40, 0xFF000000}};
  for (const Probe& pr : probes) EXPECT_EQ(pixel(pr.x, pr.y), pr.argb) << pr.x << "," << pr.y;
  release_front_buffer_capture();
  destroy_shader(frame_shader);
}

// The vertex shader passes positions through unchanged, so the quad from draw_postfx has to be in
// clip space already.
const char postfx_source[] = R"(
float4 tint : register(c1);
#ifdef VSH
float4 vsh(float3 p : POSITION) : POSITION { return float4(p, 1); }
#endif
#ifdef PSH
float4 psh() : COLOR0 { return tint; }
#endif
)";

TEST_F(Frame, PostFxQuadCoversTheWholeTarget) {
  mkdir((scratch_dir() + "dx9frame").c_str(), 0755);
  mkdir((scratch_dir() + "cache/dx9frame").c_str(), 0755);
  write_text_file("dx9frame/postfx.sh", postfx_source);
  Shader* s = create_shader("dx9frame/postfx.sh", nullptr);
  Texture* rt = create_render_target(16, 8, TEXFMT_A8R8G8B8);
  set_render_target(rt, 0, false);
  // Starting from black makes a pixel that the quad misses differ from the green counted below.
  clear_view_color(0xFF000000);
  set_cull_mode(0);
  set_zenable(false);
  set_blend_none();
  set_shader(s);
  const float tint[4] = {0, 1, 0, 1};
  set_ps_consts(1, tint, 1);
  draw_postfx();
  int pitch = 0;
  auto* p = static_cast<uint8_t*>(read_render_target(rt, pitch));
  ASSERT_NE(p, nullptr);
  int green = 0;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 16; x++) green += reinterpret_cast<uint32_t*>(p + y * pitch)[x] == 0xFF00FF00u;
  EXPECT_EQ(green, 16 * 8);
  end_read_render_target(rt);
  destroy_shader(s);
}

}  // namespace
