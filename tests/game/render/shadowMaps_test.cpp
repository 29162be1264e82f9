/*
 * Checks the sun's shadow maps by rendering small quads through the game objects' shadow hook and
 * reading the float target back. The fixture writes the caster shader and sets quality 0, so the
 * readback tests can index a map of 1024 by 1024 texels. A caster test sets the light and camera,
 * fills the shared caster record and renders inside renderFrame, where the hook counts its passes.
 * The reference axis, the rotation search and the overview transform are tested by calling their
 * functions directly.
 */
#include <cmath>

#include "d3d_render.h"
#include "d3d_shaders.h"
#include "d3d_tables.h"
#include "depthCasterShader.h"
#include "gen/gameobjFuncTable.h"
#include "misc/qy_clipPlanes.h"
#include "moduleState.h"
#include "sceneView.h"
#include "shadowMaps.h"
#include "sky.h"
#include "worldRenderFixture.h"

namespace {

// Shared between a test and the hook: the test fills points and count, and the hook reports back
// through passes and lastT.
struct Caster {
  __m128 points[2];
  int count;
  int passes;
  float lastT;
};
Caster caster;

void draw_test_casters(float t) {
  caster.passes++;
  caster.lastT = t;
  static const VDeclElem decl[] = {{0, 0, 3, 0, 0}, {0, 255, 0, 0, 0}};
  Shader* s = create_shader("testCaster.sh", nullptr);
  // Six vertices a square, each three floats or 12 bytes: two casters take 144 bytes.
  VBuffer* vb = create_vbuf(caster.count * 6 * 12, 0);
  float* v = static_cast<float*>(lock_vbuf(vb, 0, 0));
  static const float corners[6][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (int i = 0; i < caster.count; i++)
    for (int k = 0; k < 6; k++) {
      *v++ = getx(caster.points[i]) + corners[k][0] * 0.3f;
      *v++ = gety(caster.points[i]);
      *v++ = getz(caster.points[i]) + corners[k][1] * 0.3f;
    }
  unlock_vbuf(vb);
  set_shader(s);
  set_vdecl(get_vdecl(decl));
  set_vbuf(0, vb, 0, 12);
  set_cull_mode(0);
  draw_prim(D3DPT_TRIANGLELIST, 0, caster.count * 2);
  // The stream lets go of the buffer before it is released, so nothing stays bound to it.
  set_vbuf(0, nullptr, 0, 0);
  release_vbuf(vb);
  destroy_shader(s);
}

class ShadowMapTest : public WorldRenderTest {
 protected:
  void SetUp() override {
    WorldRenderTest::SetUp();
    // The hook creates its shader by this file name, so the file must exist before a test renders
    // casters.
    write_text_file("testCaster.sh", depth_caster_shader);
    caster = {};
    set_shadow_map_quality(0);
    sky_tex = nullptr;
  }
  void TearDown() override {
    // The maps are closed before the quality goes back to 1, since a change of quality recreates
    // textures that exist.
    close_shadow_maps();
    set_shadow_map_quality(1);
    WorldRenderTest::TearDown();
  }
};

TEST_F(ShadowMapTest, QualitySetsBothSizes) {
  struct Case {
    // Values below 0 count as 0. Those above 3 count as 3 and are logged, so 4 and 31 both give
    // 8192.
    int q, size, overview;
    bool logged;
  } cases[] = {{-1, 1024, 256, false}, {0, 1024, 256, false}, {1, 2048, 512, false}, {2, 4096, 512, false},
               {3, 8192, 512, false},  {4, 8192, 512, true},  {31, 8192, 512, true}, {0, 1024, 256, false}};
  for (const Case& c : cases) {
    clear_test_log();
    set_shadow_map_quality(c.q);
    EXPECT_EQ(shadow_map_size, c.size) << c.q;
    EXPECT_EQ(shadow_overview_size, c.overview) << c.q;
    EXPECT_EQ(test_log().find("above 3") != std::string::npos, c.logged) << c.q;
  }
  EXPECT_EQ(shadow_map_tex, nullptr);  // no textures yet: none made
}

// Fills the map with white, which reads back as 1.0 in a float channel: a value the next test can
// recognise.
void clear_to_seven() {
  set_render_target(shadow_map_tex, 0, false);
  clear_view_color(D3dColor(0xFFFFFFFF));
}

TEST_F(ShadowMapTest, SameQualityKeepsTheTexturesAndANewOneRecreatesThem) {
  init_shadow_maps();
  renderFrame(clear_to_seven);
  set_shadow_map_quality(-5);  // counts as 0, the current quality
  // Four floats a texel. Had the textures been made anew, the 1.0 written above would not be
  // expected here.
  std::vector<float> texels = readFloatTarget(shadow_map_tex);
  ASSERT_EQ(texels.size(), size_t(1024 * 1024 * 4));
  EXPECT_EQ(texels[12345], 1.0f);  // kept its content
  set_shadow_map_quality(1);
  EXPECT_EQ(get_texture_width(shadow_map_tex), 2048);
  EXPECT_EQ(get_texture_width(shadow_overview_tex), 512);
}

TEST_F(ShadowMapTest, ReferenceAxisFollowsTheLightsSteepness) {
  struct Case {
    // The switch lies at a steepness of 0.9: a y of 0.9 or -0.95 takes the z axis, while 0.8999
    // still takes y. A steep light is nearly parallel to y, which would make a poor reference.
    __m128 light;
    __m128 axis;
  } cases[] = {{make_vec4(0, 0.9f, 0.43589f, 0), make_vec4(0, 0, 1, 0)},
               {make_vec4(0, -0.95f, 0.3122f, 0), make_vec4(0, 0, 1, 0)},
               {make_vec4(0.43589f, 0.8999f, 0, 0), make_vec4(0, 1, 0, 0)},
               {make_vec4(1, 0, 0, 0), make_vec4(0, 1, 0, 0)}};
  // The mask has a bit for each of the four components, so 15 means that they all match exactly.
  for (const Case& c : cases) EXPECT_EQ(sign_mask(vcmp_eq(shadow_reference_axis(c.light), c.axis)), 15);
}

TEST_F(ShadowMapTest, LastCascadeReachesFartherLookingDown) {
  EXPECT_EQ(shadow_last_cascade_far(make_vec4(0, -1, 0, 0)), 384);
  EXPECT_EQ(shadow_last_cascade_far(make_vec4(0, 0, 1, 0)), 256);
  init_shadow_maps();
  sky_light_dir = normalize3(make_vec4(0.3f, 1, 0.2f, 0));
  setCamera(make_vec4(50, 40, 50, 1), make_vec4(0, -1, 0, 0));
  renderFrame([] { render_shadow_maps(cur_proj_tm, 0.02f, 1024); });
  const float expected[4] = {32, 64, 128, 384};
  // The stored distances are fractions of the far distance passed in: 32 of 1024 is kept as
  // 0.03125.
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(shadow_cascade_far[i] * 1024, expected[i]) << i;
}

// A camera looking straight down under a vertical light sees square slices;
// turning the camera about y by `turn` degrees makes the search turn the frame
// by the same angle (a square repeats every 90 degrees). A slice of no depth at the camera gives
// every angle the same zero area: the unrotated frame stays.
TEST_F(ShadowMapTest, RotationSearchKeepsTheSmallestBoxAndTiesKeepTheUnrotatedFrame) {
  struct Case {
    float turn, nearDist, farDist, angle;
  } cases[] = {{0, 0, 32, 0}, {30, 0, 32, 30}, {-20, 32, 64, 70}, {70, 0, 32, 70}, {30, 0, 0, 0}};
  Matrix44 proj = cur_proj_tm;
  // The horizontal scale is set to the vertical one, so the slice seen from above is a square and
  // the expected angles are exact.
  proj.r[0] = make_vec4(gety(proj[1]), 0, 0, 0);  // square view
  for (const Case& c : cases) {
    float a = c.turn * 0.017453292f;
    Matrix44 cam(make_vec4(cosf(a), 0, -sinf(a), 0), make_vec4(sinf(a), 0, cosf(a), 0), make_vec4(0, -1, 0, 0),
                 make_vec4(10, 50, 10, 1));
    ShadowCascadeFit fit = compute_shadow_cascade(cam, proj, make_vec4(0, 1, 0, 0), c.nearDist, c.farDist, 0, 0,
                                                   512, 512, 1024);
    EXPECT_EQ(fit.angle, c.angle) << c.turn;
  }
}

TEST_F(ShadowMapTest, CasterLandsInItsQuadrantAtTheMappedTexelKeepingTheLargerValue) {
  init_shadow_maps();
  sky_light_dir = normalize3(make_vec4(0.4f, 1, 0.3f, 0));
  setCamera(make_vec4(100, 20, 100, 1), make_vec4(0, -0.5f, 1, 0));
  struct Case {
    // Each point lies farther along the view than the one before, so that it falls in the next
    // cascade.
    __m128 point;
    int cascade;
  } cases[] = {{make_vec4(100, 10, 115, 1), 0}, {make_vec4(101, 3, 140, 1), 1}, {make_vec4(98, -20, 180, 1), 2}};
  for (const Case& c : cases) {
    // The upper caster, 2 units nearer the sun, drawn first: MAX keeps it.
    caster.points[0] = c.point + sky_light_dir * 2.0f;
    // Both casters lie on one line along the light, so they cover the same texel. The lower one is
    // drawn second and would replace the upper one without the MAX blend.
    caster.points[1] = c.point;
    caster.count = 2;
    caster.passes = 0;
    gameobj_func_table.render_gameobj_shadow_map = draw_test_casters;
    renderFrame([] { render_shadow_maps(cur_proj_tm, 0.03f, 1024); });
    EXPECT_EQ(caster.passes, 5);
    EXPECT_EQ(caster.lastT, 0.03f);
    __m128 uvz = transform4(c.point, shadow_cascade_tm[c.cascade]);
    int x = int(getx(uvz) * 1024), y = int(gety(uvz) * 1024);
    // The quadrant comes from the cascade's bits: 1 gives x from 512 and y from 0, 2 gives x from
    // 0 and y from 512.
    int qx = (c.cascade & 1) * 512, qy = (c.cascade >> 1) * 512;
    EXPECT_TRUE(x >= qx && x < qx + 512 && y >= qy && y < qy + 512) << x << "," << y << " cascade " << c.cascade;
    std::vector<float> texels = readFloatTarget(shadow_map_tex);
    ASSERT_EQ(texels.size(), size_t(1024 * 1024 * 4));
    float expected = getz(transform4(caster.points[0], shadow_cascade_tm[c.cascade]));
    // The map holds the transformed z of the upper caster, in the first of the texel's four
    // floats.
    EXPECT_NEAR(texels[size_t((y * 1024 + x) * 4)], expected, 0.1f) << "cascade " << c.cascade;
    EXPECT_EQ(texels[0 * 4 + 1], -512.0f);  // a corner nothing covers
  }
}

TEST_F(ShadowMapTest, OverviewMapsTheWorldAroundTheRoundedCamera) {
  Matrix44 view, proj, tm;
  compute_shadow_overview(make_vec4(100.3f, 7, 200.6f, 1), 512, view, proj, tm);
  // The camera rounds to x 100, z 201, which lands on the centre of texel 256: 256.5 / 512. One
  // unit more in z moves u up a texel, one more in x moves v down a texel.
  const float c = 0.5f + 0.5f / 512;
  struct Case {
    __m128 p;
    float u, v, height;
  } cases[] = {{make_vec4(100, 5, 201, 1), c, c, 5},
               {make_vec4(100, -3, 202, 1), c + 1.0f / 512, c, -3},
               {make_vec4(101, 0, 201, 1), c, c - 1.0f / 512, 0}};
  for (const Case& k : cases) {
    __m128 r = transform4(k.p, tm);
    EXPECT_NEAR(getx(r), k.u, 1e-6);
    EXPECT_NEAR(gety(r), k.v, 1e-6);
    EXPECT_EQ(getz(r), k.height);
    // The pass's own transform lands on the same texel centre.
    __m128 clip = transform4(k.p, view * proj);
    // Direct3D 9 puts pixel centres on whole coordinates, so half a texel is added to compare the
    // clip position with a texture coordinate.
    EXPECT_NEAR(getx(clip) * 0.5f + 0.5f + 0.5f / 512, k.u, 1e-6);
    EXPECT_NEAR(-gety(clip) * 0.5f + 0.5f + 0.5f / 512, k.v, 1e-6);
  }
}

void draw_shadow_debug() {
  render_shadow_maps(cur_proj_tm, 0, 1024);
  // The map passes draw to their own targets, so the back buffer is bound again before it is
  // cleared and drawn on.
  set_back_buffer_target();
  clear_view(0);
  debug_draw_shadow_map();
}

TEST_F(ShadowMapTest, DebugViewShowsTheMapWhenBothSwitchesAreOn) {
  init_shadow_maps();
  sky_light_dir = normalize3(make_vec4(0.4f, 1, 0.3f, 0));
  setCamera(make_vec4(100, 20, 100, 1), make_vec4(0, -0.5f, 1, 0));
  caster.points[0] = make_vec4(100, 10, 115, 1);
  caster.count = 1;
  gameobj_func_table.render_gameobj_shadow_map = draw_test_casters;
  show_shadow_map = true;
  renderFrame(draw_shadow_debug);
  EXPECT_EQ(frame[size_t(H / 2 * W + W / 2)] & 0xFFFFFF, 0u);  // visual debugging off
  use_visual_debug = true;
  renderFrame(draw_shadow_debug);
  savePng("shadow_map_debug.png", frame, W, H);
  // The switch is global and is turned off before the checks, so a failed one cannot leave it on.
  show_shadow_map = false;
  EXPECT_TRUE(near_argb(frame[size_t(H / 2 * W + W / 2)], 0xFF0D0D33, 2)) << std::hex << frame[H / 2 * W + W / 2];
  EXPECT_EQ(frame[0] & 0xFFFFFF, 0u);  // left of the square image
}

}  // namespace
