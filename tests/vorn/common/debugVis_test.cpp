/*
 * Draws debug lines, triangles, spheres, boxes and axes and checks the vertices they leave in the
 * shared vertex writer. Drawing goes between start_draw_debug_vis and end_draw_debug_vis, and the
 * vertices have to be read before the end call, which leaves the writer's start pointer null. The
 * writer's primitive count and buffer index show when a run was drawn and a new one begun. The
 * last test goes on through the shader and looks at pixels.
 */
#include "debugVis.h"

#include <cmath>
#include <fstream>
#include <string>

#include "d3d_render.h"
#include "dynVB.h"
#include "font_frame.h"
#include "sceneView.h"

namespace {

// The writer is shared state that outlives a single test, so the tests compare its buffer index
// with the one they started from.
DynVBWriter& w = common_vb_writer;

// Over the font frame's harness (a headless device and a frame read back),
// with the debug shader of the sample data.
class DebugVis : public FontFrameTest {
 protected:
  // The view matrix is a global that the thick-line test changes, so it is set anew for each test.
  void SetUp() override {
    FontFrameTest::SetUp();
    std::ifstream in(DATA_DIR "/debug_vis.sh", std::ios::binary);
    write_text_file("debug_vis.sh", std::string(std::istreambuf_iterator<char>(in), {}));
    init_debug_vis();
    cur_view_itm = Matrix44();
  }
  // Undoes SetUp in reverse: the debug drawing is closed while the base fixture is still up.
  void TearDown() override {
    close_debug_vis();
    FontFrameTest::TearDown();
  }
  // The vertices written since the writer's buffer was started.
  std::string written() const { return std::string(reinterpret_cast<const char*>(w.startPtr), size_t(w.bytesWritten())); }
  // Valid only inside a pass and until the writer moves to its next buffer; a test that compares
  // two passes copies the bytes with written() first.
  const DebugVisVertex* vertices() const { return reinterpret_cast<const DebugVisVertex*>(w.startPtr); }
};

TEST_F(DebugVis, LinesAndTrianglesSwitchTheWriter) {
  start_draw_debug_vis();
  EXPECT_EQ(w.renderArg, D3DPT_TRIANGLELIST);
  int first = w.cur;
  // The empty triangle run ends without a draw.
  draw_debug_vis_line(make_vec4(0, 0, 0, 1), make_vec4(1, 0, 0, 1), 0xFFFFFFFF, 0xFFFFFFFF);
  EXPECT_EQ(w.renderArg, D3DPT_LINELIST);
  EXPECT_EQ(debug_vis_prim_type, D3DPT_LINELIST);
  EXPECT_EQ(w.cur, first);
  EXPECT_EQ(w.count, 1);
  // Together with the line above, these 2,047 lines fill the buffer exactly, and a full buffer is
  // not drawn until something more arrives.
  for (int i = 1; i < 2048; i++) draw_debug_vis_line(vzero(), vzero(), 0, 0);
  EXPECT_EQ(w.count, 2048);
  EXPECT_EQ(w.cur, first);
  // The 2,049th line draws the full buffer of 2,048 and starts the next.
  draw_debug_vis_line(vzero(), vzero(), 0, 0);
  // The index wraps after four buffers, hence the modulo.
  EXPECT_EQ(w.cur, (first + 1) % 4);
  EXPECT_EQ(w.count, 1);
  // Unlike the empty run at the start, a line is pending here, so changing the primitive type
  // draws it and moves on one buffer.
  draw_debug_vis_tri(vzero(), vzero(), vzero(), 0);
  EXPECT_EQ(w.renderArg, D3DPT_TRIANGLELIST);
  EXPECT_EQ(w.cur, (first + 2) % 4);
  EXPECT_EQ(w.count, 1);
  end_draw_debug_vis();
  EXPECT_EQ(w.cur, (first + 3) % 4);
  EXPECT_EQ(w.startPtr, nullptr);
}

// The counts fit 2n(2n - 1) for n segments: 6 x 5 = 30 for three, 16 x 15 = 240 for eight. Values
// below 2 give the 12 lines of two segments.
TEST_F(DebugVis, SphereLineCounts) {
  struct Case {
    int segments, lines;
  } cases[] = {{0, 12}, {1, 12}, {2, 12}, {3, 30}, {8, 240}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.segments);
    start_draw_debug_vis();
    draw_debug_vis_sphere(make_vec4(1, 2, 3, 1), 2, 0xFF00FF00, c.segments);
    EXPECT_EQ(w.count, c.lines);
    // Every point lies on the sphere.
    for (int i = 0; i < 2 * c.lines; i++) {
      const DebugVisVertex& v = vertices()[i];
      EXPECT_NEAR(std::hypot(v.x - 1, v.y - 2, v.z - 3), 2, 1e-5);
    }
    end_draw_debug_vis();
  }
}

// The vector's w is the local radius: row zero has length 2, so 1.5 becomes 3, while the other
// rows would leave it at 1.5. The centre (1, 0, 0) goes to (2 + 1, 2, 3). Both passes must then
// write the same bytes.
TEST_F(DebugVis, MatrixSphereTakesItsRadiusFromRowZero) {
  Matrix44 m(make_vec4(2, 0, 0, 0), make_vec4(0, 1, 0, 0), make_vec4(0, 0, 1, 0), make_vec4(1, 2, 3, 1));
  start_draw_debug_vis();
  draw_debug_vis_sphere(m, make_vec4(1, 0, 0, 1.5f), 0xFF0000FF, 4);
  std::string viaMatrix = written();
  end_draw_debug_vis();
  start_draw_debug_vis();
  draw_debug_vis_sphere(make_vec4(3, 2, 3, 1), 3, 0xFF0000FF, 4);
  EXPECT_EQ(written(), viaMatrix);
  end_draw_debug_vis();
}

TEST_F(DebugVis, BoxesIgnoreCornerOrder) {
  __m128 a = make_vec4(1, 5, -2, 1), b = make_vec4(4, 2, 3, 1);
  for (bool solid : {false, true}) {
    SCOPED_TRACE(solid);
    std::string forms[2];
    for (int order = 0; order < 2; order++) {
      start_draw_debug_vis();
      __m128 p = order ? b : a, q = order ? a : b;
      solid ? draw_debug_vis_solid_box(p, q, 0xFFFF0000, 0.5f) : draw_debug_vis_wire_box(p, q, 0xFFFF0000);
      // Twelve either way: the wire box has 12 edges, the solid one 6 faces of two triangles.
      EXPECT_EQ(w.count, 12);
      forms[order] = written();
      end_draw_debug_vis();
    }
    EXPECT_EQ(forms[0], forms[1]);
  }
  // The cube is the solid box grown around its centre.
  start_draw_debug_vis();
  // The size is half the side: centre 1 and size 2 put the corners at -1 and 3.
  draw_debug_vis_cube(make_vec4(1, 1, 1, 1), 2, 0xFFFFFFFF);
  for (int i = 0; i < 36; i++) {
    const DebugVisVertex& v = vertices()[i];
    EXPECT_TRUE((v.x == -1 || v.x == 3) && (v.y == -1 || v.y == 3) && (v.z == -1 || v.z == 3)) << i;
  }
  end_draw_debug_vis();
}

// The last argument fills the two colour channels that are not the axis's own, so 0x80 turns red
// into 0xFFFF8080. Each axis is one line of two vertices: v[4] is the z axis at the origin (5, 6,
// 7), v[5] its end at z = 7 + 2.
TEST_F(DebugVis, AxisColours) {
  Matrix44 m(make_vec4(1, 0, 0, 0), make_vec4(0, 1, 0, 0), make_vec4(0, 0, 1, 0), make_vec4(5, 6, 7, 1));
  struct Case {
    unsigned char other;
    uint32_t x, y, z;
  } cases[] = {{0, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF}, {0x80, 0xFFFF8080, 0xFF80FF80, 0xFF8080FF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.other));
    start_draw_debug_vis();
    draw_debug_vis_transform_axes(m, 2, c.other);
    const DebugVisVertex* v = vertices();
    EXPECT_EQ(v[0].color.u, c.x);
    EXPECT_EQ(v[2].color.u, c.y);
    EXPECT_EQ(v[4].color.u, c.z);
    EXPECT_EQ(v[4].x, 5);
    EXPECT_EQ(v[5].z, 9);
    end_draw_debug_vis();
  }
}

TEST_F(DebugVis, ThickLineFacesTheCamera) {
  // Row 3 holds the camera position, here the origin, so the line at z = 10 is seen from straight
  // in front.
  cur_view_itm.r[3] = make_vec4(0, 0, 0, 1);
  start_draw_debug_vis();
  draw_debug_vis_thick_line(make_vec4(0, 0, 10, 1), make_vec4(10, 0, 10, 1), 1, 0xFF000001, 0xFF000002);
  ASSERT_EQ(w.count, 4);
  const DebugVisVertex* v = vertices();
  // s = (0, -1, 0) across the line, t = (1, 0, 0) along it: the tip a - t, then a + s.
  EXPECT_EQ(v[0].x, -1);
  EXPECT_EQ(v[1].y, -1);
  // The far tip is b + t, 10 + 1; the end caps reach past the line by its width.
  EXPECT_EQ(v[11].x, 11);
  EXPECT_EQ(v[11].color.u, 0xFF000002u);
  EXPECT_EQ(v[3].color.u, 0xFF000001u);
  end_draw_debug_vis();
  // a = b: four degenerate triangles at a, nothing undefined.
  start_draw_debug_vis();
  draw_debug_vis_thick_line(make_vec4(3, 4, 5, 1), make_vec4(3, 4, 5, 1), 1, 0, 0);
  ASSERT_EQ(w.count, 4);
  for (int i = 0; i < 12; i++) {
    EXPECT_EQ(vertices()[i].x, 3);
    EXPECT_EQ(vertices()[i].z, 5);
  }
  end_draw_debug_vis();
}

// EXPECT_EXIT runs the statement in a child process, so the fatal exit leaves this one running.
// The second check shows that ending a pass closes it again.
TEST_F(DebugVis, DrawingOutsideAPassIsFatal) {
  EXPECT_EXIT(draw_debug_vis_line(vzero(), vzero(), 0, 0), ::testing::ExitedWithCode(100),
              "failed ASSERT\\(debug_vis_open\\)");
  start_draw_debug_vis();
  end_draw_debug_vis();
  EXPECT_EXIT(draw_debug_vis_tri(vzero(), vzero(), vzero(), 0), ::testing::ExitedWithCode(100),
              "failed ASSERT\\(debug_vis_open\\)");
}

// Through the shader: a triangle and a line in clip space (identity matrix).
TEST_F(DebugVis, DrawnThroughTheShader) {
  render([] {
    set_back_buffer_target();
    clear_view_color(0xFF000000);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Identity in the first four registers leaves the positions below as clip coordinates.
    set_vs_consts(0, identity, 4);
    set_zenable(false);
    start_draw_debug_vis();
    draw_debug_vis_tri(make_vec4(-1, -1, 0.5f, 1), make_vec4(0, 1, 0.5f, 1), make_vec4(0, -1, 0.5f, 1), 0xFF00FF00);
    draw_debug_vis_line(make_vec4(0.5f, -1, 0.5f, 1), make_vec4(0.5f, 1, 0.5f, 1), 0xFFFF0000, 0xFFFF0000);
    end_draw_debug_vis();
    set_zenable(true);
  });
  EXPECT_TRUE(near_colour(at(W / 4 + 2, H / 4), 0xFF00FF00));
  EXPECT_TRUE(near_colour(at(W * 7 / 8, H / 2), 0xFF000000));
  int red = 0;
  // The line at clip x = 0.5 falls on the column 3W/4. One or two red pixels are allowed, as it
  // may land on the border between two columns.
  for (int x = W / 2 + 4; x < W; x++) red += near_colour(at(x, H / 2), 0xFFFF0000);
  EXPECT_GE(red, 1);
  EXPECT_LE(red, 2);
}

}  // namespace
