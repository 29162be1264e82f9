/*
 * Checks the instance renderers from lookup to pixels. Tiny shaders place each record's square
 * straight in clip space, so the tests can work out by hand which pixel takes which colour. A test
 * fetches a renderer by mesh and class, fills the record that addInstance returns, and renders
 * between start_inst_render and end_inst_render, which uses up the queued instances. Further tests
 * cover the managed pass that draws queued triangles together with the renderers, the
 * level-of-detail scale and the packing of triangle vertices. Much of the state is global, so
 * fixtures and tests put back what they change.
 */
#include <cmath>
#include <cstring>

#include "appSettings.h"
#include "d3d_render.h"
#include "d3d_shaders.h"
#include "instLodParams.h"
#include "instManaged.h"
#include "instRenderCache.h"
#include "instRenderFixture.h"
#include "mesh.h"
#include "sceneView.h"

namespace {

// Test shaders: the mesh square placed by the record straight in clip space,
// coloured by the record's colour; SHADOW draws white.
const char* const simple_shader = R"(
struct VsOut { float4 pos : POSITION; float4 col : COLOR0; };
#ifdef VSH
VsOut vsh(float3 p : POSITION0, float3 r0 : POSITION11, float3 r1 : POSITION12, float3 r2 : POSITION13,
          float3 t : POSITION10, float4 tint : COLOR10) {
  VsOut o;
  o.pos = float4(p.x * r0 + p.y * r1 + p.z * r2 + t, 1);
  o.col = tint;
  return o;
}
#endif
#ifdef PSH
float4 psh(VsOut i) : COLOR0 {
#ifdef SHADOW
  return float4(1, 1, 1, 1);
#else
  return i.col;
#endif
}
#endif
)";

// Multiplies the tint by the record's extra colour, so a white tint shows the extra colour
// unchanged and proves that it arrives at its own offset.
const char* const morph_shader = R"(
struct VsOut { float4 pos : POSITION; float4 col : COLOR0; };
#ifdef VSH
VsOut vsh(float3 p : POSITION0, float3 r0 : POSITION11, float3 r1 : POSITION12, float3 r2 : POSITION13,
          float3 t : POSITION10, float4 tint : COLOR10, float4 morph : POSITION15) {
  VsOut o;
  o.pos = float4(p.x * r0 + p.y * r1 + p.z * r2 + t, 1);
  o.col = tint * morph;
  return o;
}
#endif
#ifdef PSH
float4 psh(VsOut i) : COLOR0 { return i.col; }
#endif
)";

// Puts the square at the midpoint of the two end points, scales it by t1.w and colours it with the
// second end's tint. A wrong offset for any of these moves, shrinks or recolours it.
const char* const spline_shader = R"(
struct VsOut { float4 pos : POSITION; float4 col : COLOR0; };
#ifdef VSH
VsOut vsh(float3 p : POSITION0, float3 p0 : POSITION10, float3 p1 : POSITION11, float4 t0 : POSITION12,
          float4 t1 : POSITION13, float4 up0 : NORMAL10, float4 up1 : NORMAL11, float4 c0 : COLOR10,
          float4 c1 : COLOR11) {
  VsOut o;
  o.pos = float4(lerp(p0, p1, 0.5) + p * t1.w, 1);
  o.col = c1;
  return o;
}
#endif
#ifdef PSH
float4 psh(VsOut i) : COLOR0 { return i.col; }
#endif
)";

// Differs from every colour the tests draw, so a pixel nobody touched can be told apart.
constexpr uint32_t EMPTY = 0xFF204060;
constexpr int TW = 64, TH = 64;

// Fills a Simple or Morph record: identity rows, centre (x, y) in clip space.
void rigid_record(uint8_t* rec, float x, float y, uint32_t tint) {
  // Twelve floats fill bytes 0 to 47: three identity rows, then the position at depth 0.5, inside
  // the 0 to 1 clip range. The tint follows at byte 48, which completes a 52-byte Simple record; a
  // Morph record's last 4 bytes are left to the caller.
  const float rows[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, 0.5f};
  memcpy(rec, rows, 48);
  memcpy(rec + 48, &tint, 4);
}

// The clip-space centre of grid cell (i, j) of an 8 x 8 grid, and its pixel.
float grid_clip(int i) { return -0.875f + 0.25f * float(i); }
// Cell 0 has its centre at -0.875, which is (1 - 0.875) / 2 * 64 = pixel 4, and each further cell
// adds 8 pixels. A square is about 2.6 pixels wide, so it covers this pixel and stays clear of its
// neighbours.
int grid_pixel(int i) { return 4 + 8 * i; }

// Passes the renderer to draw_renderer, since draw_and_read takes a plain function without
// arguments.
InstRender* draw_target_renderer;
void draw_renderer() {
  start_inst_render();
  draw_target_renderer->render(true);
  end_inst_render();
}

// Supplies one mesh and one shader for each record class, and a 64 x 64 target. The files must
// exist before the first get_inst_renderer, which loads them.
class InstRenderers : public InstRenderTest {
 protected:
  void SetUp() override {
    InstRenderTest::SetUp();
    // Low quality is the default for these tests; those that need another level set it themselves.
    gfx_quality = 0;
    write_text_file("simple.sh", simple_shader);
    write_text_file("morph.sh", morph_shader);
    write_text_file("spline.sh", spline_shader);
    write_mesh_file("box.r3d", square_mesh("Simple", "simple.sh"));
    write_mesh_file("blob.r3d", square_mesh("Morph", "morph.sh"));
    write_mesh_file("stick.r3d", square_mesh("Spline", "spline.sh"));
    target = create_render_target(TW, TH, TEXFMT_A8R8G8B8);
  }
  // Releases the target while the device still exists, and resets the static shadow flag and the
  // quality, which would otherwise carry over into later tests.
  void TearDown() override {
    release_texture(target);
    InstRender::renderShadow = false;
    gfx_quality = 1;
    InstRenderTest::TearDown();
  }
  Texture* target = nullptr;
};

// The second lookup must return the renderer already made and take no further mesh reference, or
// the mesh would outlive its renderer. An empty or null name gives a null pointer instead of an
// error.
TEST_F(InstRenderers, OneRendererAndOneMeshReferencePerMesh) {
  InstRender* a = get_inst_renderer("box", "Simple");
  InstRender* b = get_inst_renderer("box", "Simple");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(inst_renderers.size(), 1);
  EXPECT_EQ(a->mesh->refcount, 1);
  EXPECT_EQ(get_inst_renderer("", "Simple"), nullptr);
  EXPECT_EQ(get_inst_renderer(nullptr, "Simple"), nullptr);
}

TEST_F(InstRenderers, ClassPicksTheRecordLayout) {
  struct Case {
    const char *mesh, *cls;
    int size, elements;
  };
  // Simple is four 12-byte vectors and a 4-byte tint: 52 bytes in 5 elements. Morph adds one
  // colour, 56 in 6. Spline has two 12-byte points, two 16-byte tangents, two packed normals and
  // two colours: 24 + 32 + 8 + 8 = 72 in 8.
  const Case cases[] = {{"box", "Simple", 52, 5}, {"blob", "Morph", 56, 6}, {"stick", "Spline", 72, 8}};
  for (const Case& c : cases) {
    InstRender* r = get_inst_renderer(c.mesh, c.cls);
    int n = 0;
    const VDeclElem* e = r->getInstanceFormat(n);
    EXPECT_EQ(r->getInstanceSize(), c.size) << c.cls;
    ASSERT_EQ(n, c.elements) << c.cls;
    // Every element lies on stream 1 inside the record.
    for (int i = 0; i < n; i++) {
      EXPECT_EQ(e[i].stream, 1);
      // Type 4 takes 16 bytes and type 3 takes 12; the other types in these records take 4.
      EXPECT_LE(e[i].offset + (e[i].type == 4 ? 16 : e[i].type == 3 ? 12 : 4), c.size) << c.cls << " " << i;
    }
    EXPECT_NE(r->vdecl, nullptr);
    EXPECT_NE(r->shader, nullptr);
    EXPECT_NE(r->shadowShader, nullptr);
  }
}

TEST_F(InstRenderers, WrongOrUnknownClassOrTooManyElementsIsFatal) {
  // Runs each death test in a freshly started process, since forking is unreliable once other
  // threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  write_mesh_file("odd.r3d", square_mesh("Weird", "simple.sh"));
  // 26 extra elements and the position make 27; with the 5 of a Simple record that is 32, which
  // the length check refuses.
  write_mesh_file("wide.r3d", square_mesh("Simple", "simple.sh", 26));
  EXPECT_EXIT(get_inst_renderer("stick", "Simple"), ::testing::ExitedWithCode(100),
              "Expected class 'Simple' for 'stick', got 'Spline'");
  EXPECT_EXIT(get_inst_renderer("odd", "Weird"), ::testing::ExitedWithCode(100),
              "Unknown instance renderer class 'Weird' in 'odd'");
  // The expected text is a regular expression, hence the escaped brackets and plus sign.
  EXPECT_EXIT(get_inst_renderer("wide", "Simple"), ::testing::ExitedWithCode(100),
              "mesh->vsd.size\\(\\)\\+inum<MAX_VDECL_LEN");
  EXPECT_EXIT(get_inst_renderer("missing", "Simple"), ::testing::ExitedWithCode(100), "missing.r3d");
}

// The bind cache shows what was set: after start_inst_render it is unknown, and rendering an empty
// queue must leave it so. With one instance queued the shader and declaration are bound, and the
// queue is empty afterwards.
TEST_F(InstRenderers, EmptyRendererBindsNothing) {
  InstRender* r = get_inst_renderer("box", "Simple");
  start_inst_render();
  r->render(true);
  EXPECT_FALSE(inst_bind_cache.shader.known);
  EXPECT_FALSE(inst_bind_cache.decl.known);
  r->addInstance();
  r->render(true);
  EXPECT_EQ(inst_bind_cache.shader.value, r->shader);
  EXPECT_EQ(inst_bind_cache.decl.value, r->vdecl);
  EXPECT_EQ(r->instances.first, nullptr);
}

// 64 instances, more than three writer buffers: every grid cell is drawn in its colour.
TEST_F(InstRenderers, MoreInstancesThanOneBufferAllAppear) {
  InstRender* r = get_inst_renderer("box", "Simple");
  // 1040 / 52 = 20 records a buffer, so three buffers hold 60 and the 64 instances need a fourth.
  // The assertion keeps the test meaningful if the buffer or the record size changes.
  ASSERT_GT(64, WRITER_BYTES / r->getInstanceSize() * 3);
  for (int j = 0; j < 8; j++)
    for (int i = 0; i < 8; i++)
      rigid_record(static_cast<uint8_t*>(r->addInstance()), grid_clip(i), grid_clip(j),
                   0xFF000000u | uint32_t(i * 32 + 16) << 16 | uint32_t(j * 32 + 16));
  draw_target_renderer = r;
  std::vector<uint32_t> px = draw_and_read(target, EMPTY, draw_renderer);
  ASSERT_FALSE(px.empty());
  for (int j = 0; j < 8; j++)
    for (int i = 0; i < 8; i++) {
      // Clip y points up while row 0 is at the top, so the row is flipped: j = 0 is read from row
      // 63 - 4 = 59.
      uint32_t c = px[size_t((TH - 1 - grid_pixel(j)) * TW + grid_pixel(i))];
      EXPECT_EQ(c, 0xFF000000u | uint32_t(i * 32 + 16) << 16 | uint32_t(j * 32 + 16)) << i << "," << j;
    }
  EXPECT_EQ(r->instances.first, nullptr);
}

TEST_F(InstRenderers, EachClassDrawsItsRecords) {
  InstRender* morph = get_inst_renderer("blob", "Morph");
  uint8_t* m = static_cast<uint8_t*>(morph->addInstance());
  rigid_record(m, -0.5f, 0, 0xFFFFFFFF);
  const uint32_t red = 0xFFFF0000;
  // Byte 52 is the Morph record's own colour, just after the tint.
  memcpy(m + 52, &red, 4);
  InstRender* spline = get_inst_renderer("stick", "Spline");
  // Points (0.3, -0.2) and (0.7, 0.2) have their midpoint at (0.5, 0), which is pixel column 48.
  // The 1 at index 13 is t1.w, the scale; left at 0, the square would shrink to nothing.
  float s[18] = {0.3f, -0.2f, 0.5f, 0.7f, 0.2f, 0.5f, 0, 0, 0, 0, 0, 0, 0, 1};
  uint8_t* rec = static_cast<uint8_t*>(spline->addInstance());
  memcpy(rec, s, 56);
  // Two packed normals, then the start colour green and the end colour blue. The shader outputs
  // the end colour, so green in the picture would mean that the two were swapped.
  const uint32_t colours[4] = {0, 0, 0xFF00FF00, 0xFF0000FF};
  memcpy(rec + 56, colours, 16);
  draw_target_renderer = morph;
  std::vector<uint32_t> px = draw_and_read(target, EMPTY, [] {
    start_inst_render();
    for (InstRender* r : inst_renderers) r->render(true);
    end_inst_render();
  });
  ASSERT_FALSE(px.empty());
  // x = -0.5 falls on column 16, a quarter of the width, and y = 0 on the middle row.
  EXPECT_EQ(px[size_t(TH / 2 * TW + TW / 4)], red);               // morph colour times white tint
  EXPECT_EQ(px[size_t(TH / 2 * TW + TW * 3 / 4)], 0xFF0000FFu);   // the spline's end tint
  EXPECT_EQ(px[size_t(TH / 2 * TW + TW / 2)], EMPTY);
}

TEST_F(InstRenderers, ShadowPassUsesTheShadowVariant) {
  InstRender* r = get_inst_renderer("box", "Simple");
  rigid_record(static_cast<uint8_t*>(r->addInstance()), 0, 0, 0xFF102030);
  InstRender::renderShadow = true;
  draw_target_renderer = r;
  std::vector<uint32_t> px = draw_and_read(target, EMPTY, draw_renderer);
  ASSERT_FALSE(px.empty());
  // The record is dark blue-grey and the shadow variant ignores it, so white can come only from
  // that variant.
  EXPECT_EQ(px[size_t(TH / 2 * TW + TW / 2)], 0xFFFFFFFFu);
}

// Closes the internals before the base class takes the device down. A test may have closed them
// already, so close_inst_render_internals has to tolerate a second call.
class InstInternals : public InstRenderers {
 protected:
  void TearDown() override {
    close_inst_render_internals();
    InstRenderers::TearDown();
  }
};

TEST_F(InstInternals, ShadowVariantsOnlyAtHighQuality) {
  // High quality comes first, so the low pass also shows that closing left no shadow shader
  // behind.
  for (int quality : {1, 0}) {
    gfx_quality = quality;
    init_inst_render_internals();
    for (const InstShaderPair* p : {&inst_shaders.rigid, &inst_shaders.spline, &inst_shaders.plain}) {
      ASSERT_NE(p->scene, nullptr);
      EXPECT_EQ(p->shadow != nullptr, quality == 1);
    }
    // The search starts 14 characters into defines, past INST_RIGID, so LOW_MODE is found only if
    // it comes after that entry.
    EXPECT_EQ(strstr(inst_shaders.rigid.scene->defines + strlen("INST_RIGID") + 4, "LOW_MODE") != nullptr, quality == 0);
    InstRender::renderShadow = true;
    start_inst_render();
    managed_inst_render();
    EXPECT_TRUE(inst_bind_cache.shader.known);
    // Unlike a mesh renderer, the managed pass binds its shader even with nothing queued. At low
    // quality the cache is known yet holds null: the missing shadow variant is bound as no shader,
    // not replaced by the scene one.
    EXPECT_EQ(inst_bind_cache.shader.value, quality == 1 ? inst_shaders.plain.shadow : nullptr);
    InstRender::renderShadow = false;
    close_inst_render_internals();
    EXPECT_EQ(inst_shaders.plain.scene, nullptr);
  }
}

// A queued triangle and a mesh renderer's instance drawn by one managed pass.
TEST_F(InstInternals, ManagedPassDrawsTrianglesAndRenderers) {
  init_inst_render_internals();
  InstRender* r = get_inst_renderer("box", "Simple");
  rigid_record(static_cast<uint8_t*>(r->addInstance()), 0.5f, 0.5f, 0xFF00FF00);
  draw_shaded_triangle(make_vec4(-0.9f, -0.9f, 0.5f, 1), make_vec4(-0.9f, -0.1f, 0.5f, 1),
                       make_vec4(-0.1f, -0.9f, 0.5f, 1), 0xFFFF0000);
  std::vector<uint32_t> px = draw_and_read(target, EMPTY, [] {
    Matrix44 identity;
    // An identity in registers 0 to 3 makes the triangle's world coordinates clip coordinates.
    set_vs_consts(0, reinterpret_cast<const float*>(&identity), 4);
    // No sun, a sky of nothing but the ambient sky vector 3 at 0.5: a surface
    // takes 0.5 from it and 0.75 x 0.5 from the sky's light.
    const float ambient[4] = {0.5f, 0.5f, 0.5f, 0};
    set_vs_consts(31 + 3, ambient, 1);
    start_inst_render();
    managed_inst_render();
    end_inst_render();
  });
  ASSERT_FALSE(px.empty());
  // Column 8, row 48 is clip (-0.75, -0.5), inside the triangle. 0.5 + 0.375 = 0.875, and 0.875 *
  // 255 is about 223.
  const uint32_t triangle = px[size_t((TH * 3 / 4) * TW + TW / 8)];  // low quality: lit, 0.875 of its red
  EXPECT_NEAR(int(triangle >> 16 & 255), 223, 2) << std::hex << triangle;
  EXPECT_EQ(triangle & 0xFF00FFFFu, 0xFF000000u) << std::hex << triangle;
  EXPECT_EQ(px[size_t((TH / 4) * TW + TW * 3 / 4)], 0xFF00FF00u);
  // The same column mirrored into the upper half lies outside the triangle, so a vertical flip
  // would be caught here.
  EXPECT_EQ(px[size_t((TH / 4) * TW + TW / 8)], EMPTY);
  EXPECT_EQ(shaded_triangles.first, nullptr);
  EXPECT_EQ(r->instances.first, nullptr);
}

TEST(InstLod, ScaleFollowsQualityAndWrappedDistance) {
  // There is no fixture here to reset globals, so the camera is saved and put back at the end. The
  // checks are EXPECTs, which do not return early and skip that.
  Matrix44 saved = cur_view_itm;
  cur_view_itm = Matrix44();
  cur_view_itm.r[3] = make_vec4(1, 10, 300, 1);
  struct Case {
    float quality, x, y, z;
    bool shadow;
    float expected;
  };
  // The expected scale is a quality factor over the distance, and the factor doubles from quality
  // 0 to 1. The distance has a floor of 0.01, which keeps the scale finite at the camera. Offsets
  // wrap at 512: x from 1 to 511 is 510, or 2 the short way, and z 508 becomes 4, which with 3 up
  // makes 5.
  const Case cases[] = {
      {0, 1, 10, 300, false, 88.46667f / 0.01f},   // at the camera
      {1, 1, 10, 300, true, 176.93333f / 0.01f},   // shadow scale alike
      {0, 511, 10, 300, false, 88.46667f / 2},     // across the world's edge in x
      {0, 1, 13, 300 + 512 - 4, false, 88.46667f / 5},  // 3 up, 4 back across the edge in z
  };
  for (const Case& c : cases) {
    set_pcloud_quality(c.quality);
    InstRender::renderShadow = c.shadow;
    // The tolerance is relative, since the expected values run from about 18 to 17,700.
    EXPECT_NEAR(calc_lod_scale_from_point(make_vec4(c.x, c.y, c.z, 1)), c.expected, c.expected * 1e-5f)
        << c.x << "," << c.z;
  }
  EXPECT_FLOAT_EQ(pcloud_quality, 0);
  InstRender::renderShadow = false;
  set_pcloud_quality(0);
  inst_lod_params.lodScale = inst_lod_params.shadowLodScale = 1;
  cur_view_itm = saved;
}

TEST(ShadedTriangles, QueuedInOrderACBWithPackedNormal) {
  // The queue is global, so triangles left by another test would shift the offsets checked below.
  shaded_triangles.clear();
  // cross(c - a, b - a) = cross((0, 0, 2), (2, 0, 0)) = (0, 4, 0): straight up.
  draw_shaded_triangle(make_vec4(0, 0, 0, 1), make_vec4(2, 0, 0, 1), make_vec4(0, 0, 2, 1), 0x80112233);
  // cross((4, 0, 3), (0, 5, 0)) = (-15, 0, 20): (-0.6, 0, 0.8), packed n * 0.5 + 0.5.
  draw_shaded_triangle(make_vec4(0, 0, 0, 1), make_vec4(0, 5, 0, 1), make_vec4(4, 0, 3, 1), 0xFF000000);
  ASSERT_NE(shaded_triangles.first, nullptr);
  // Two triangles of three 20-byte vertices: position 12, normal 4 and colour 4.
  ASSERT_EQ(shaded_triangles.first->used, 120u);
  const auto* v = reinterpret_cast<const ShadedVertex*>(shaded_triangles.first->data);
  EXPECT_EQ(v[0].pos[0], 0);
  EXPECT_EQ(v[1].pos[2], 2);
  EXPECT_EQ(v[2].pos[0], 2);
  for (int i = 0; i < 3; i++) {
    // x is in bits 16 to 23, y in 8 to 15 and z in 0 to 7, with the top byte 0. Straight up packs
    // to 0.5, 1, 0.5, that is 0x80, 0xFF, 0x80.
    EXPECT_EQ(v[i].normal, 0x0080FF80u);
    EXPECT_EQ(v[i].colour, 0x80112233u);
  }
  EXPECT_EQ(v[4].pos[0], 4);
  EXPECT_EQ(v[5].pos[1], 5);
  uint32_t n = v[3].normal;
  EXPECT_EQ(n >> 24, 0u);
  // x = -0.6 packs to 0.2, and 0.2 * 255 = 51.
  EXPECT_NEAR(int(n >> 16 & 255), 51, 1);  // a negative side survives the packing
  EXPECT_EQ(n >> 8 & 255, 128u);
  EXPECT_NEAR(int(n & 255), 230, 1);  // 0.9 x 255 with the approximate root
  shaded_triangles.clear();
}

}  // namespace
