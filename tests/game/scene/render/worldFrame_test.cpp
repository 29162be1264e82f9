// The frame driver's world draw over the fixture terrain on a headless device,
// at both qualities: the pause rule reaching every draw, the wireframe clears
// that leave the sky out, and the temporal blend of a moving camera. The
// module's draws and the effect draws are doubles that record the times they
// are given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "appSettings.h"
#include "d3d_shaders.h"
#include "d3d_tables.h"
#include "d3d_device.h"
#include "d3d_render.h"
#include "debugVis.h"
#include "depthCasterShader.h"
#include "dynVB.h"
#include "freeCamera.h"
#include "frameDriver.h"
#include "gameKeys.h"
#include "gen/earthseaData.h"
#include "gen/gameobjFuncTable.h"
#include "gen/gameobjWorldState.h"
#include "hmRender.h"
#include "hmRenderMesh.h"
#include "hmRenderState.h"
#include "instLodParams.h"
#include "instRecords.h"
#include "mainLoop.h"
#include "moduleState.h"
#include "mtask/multiTask.h"
#include "pcloudBrushes.h"
#include "pcloudRender.h"
#include "postfx.h"
#include "sceneDoubles.h"
#include "sceneInit.h"
#include "sceneView.h"
#include "shadowMaps.h"
#include "sky.h"
#include "terrainStates.h"
#include "window.h"
#include "worldRenderFixture.h"

namespace {

const int FRAME_W = 160, FRAME_H = 120;

std::vector<float> model_draws;  // t of the module's model and shadow-caster draws
void record_model_draw(float t) { model_draws.push_back(t); }

class WorldFrame : public WorldRenderTest {
 protected:
  void SetUp() override {
    WorldRenderTest::SetUp();
    main_thread_id = std::thread::id();  // the device fixture names this thread; the task system does it again
    init_multi_task(2);
    init_common_vb_writer(4, 0x10000);
    resize_window(window, FRAME_W, FRAME_H);
    ASSERT_TRUE(resize_d3d(FRAME_W, FRAME_H, false, true));
    terrain = std::make_unique<TerrainStates>(11);
    for (GameObjWorldState*& s : states) s = new GameObjWorldState(nullptr);
    states[0]->earthsea.data = const_cast<EarthseaData*>(terrain->older());
    states[1]->earthsea.data = const_cast<EarthseaData*>(terrain->newer());
    render_state_0 = states[0], render_state_1 = states[1];
    gameobj_func_table = GameObjFuncTable();
    gameobj_func_table.render_gameobj = record_model_draw;
    gameobj_func_table.render_gameobj_shadow_map = record_model_draw;
    set_camera_pos(make_vec4(256, 30, 256, 1));
    freeCamHA = freeCamVA = 0;
    game_paused = use_wireframe = false;
  }
  void TearDown() override {
    if (started) stop();
    render_state_0 = render_state_1 = nullptr;
    for (GameObjWorldState* s : states) s->earthsea.data = nullptr, delete s;
    gameobj_func_table = GameObjFuncTable();
    game_paused = use_wireframe = use_ppaa = false;
    taa_radius = 1;
    close_common_vb_writer();
    close_multi_task();
    main_thread_id = std::this_thread::get_id();
    gfx_quality = 1;
    WorldRenderTest::TearDown();
  }
  // The scene's targets and the world renderers at one quality, as start-up makes them.
  void startAt(int quality) {
    gfx_quality = quality;
    started = true;
    create_scene_targets();
    init_sky();
    HeightmapRenderer::init();
    init_postfx();
    init_debug_vis();
  }
  void stop() {
    started = false;
    close_debug_vis();
    close_postfx();
    HeightmapRenderer::close();
    close_sky();
    close_shadow_maps();
    release_scene_targets();
  }
  static void drawWorld() { render_world(0.02f); }

  bool started = false;
  std::unique_ptr<TerrainStates> terrain;
  GameObjWorldState* states[2] = {};
};

TEST_F(WorldFrame, WhilePausedEveryDrawGetsTheStepsEnd) {
  struct Case {
    int quality;
    bool paused;
    float t, ik;
  };
  const Case cases[] = {{0, false, 0.02f, 0.4f}, {0, true, 0.05f, 1}, {1, false, 0.02f, 0.4f}, {1, true, 0.05f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "quality " << c.quality << (c.paused ? " paused" : ""));
    startAt(c.quality);
    game_paused = c.paused;
    model_draws.clear();
    scene_doubles.fxDraws.clear();
    renderFrame(drawWorld);
    EXPECT_FLOAT_EQ(time_dt, c.t);
    EXPECT_FLOAT_EQ(time_ik, c.ik);
    ASSERT_EQ(scene_doubles.fxDraws.size(), 2u);  // solid, then transparent
    for (auto [t, ik] : scene_doubles.fxDraws) {
      EXPECT_FLOAT_EQ(t, c.t);
      EXPECT_FLOAT_EQ(ik, c.ik);
    }
    // At high quality the shadow casters are drawn too, once per shadow map.
    if (c.quality) EXPECT_GT(model_draws.size(), 1u);
    else EXPECT_EQ(model_draws.size(), 1u);
    for (float t : model_draws) EXPECT_FLOAT_EQ(t, c.t);
    stop();
  }
}

// The step's land movement places its sounds around the camera of the last
// drawn frame, which it reads on a worker.
TEST_F(WorldFrame, AFrameLeavesItsCameraOverTheGroundForTheStep) {
  startAt(0);
  set_camera_pos(make_vec4(300, 30, 40, 1));
  last_frame_camera.store({0, 0});
  renderFrame(drawWorld);
  GroundPoint p = last_frame_camera.load();
  EXPECT_FLOAT_EQ(p.x, getx(cur_view_itm.r[3]));
  EXPECT_FLOAT_EQ(p.z, getz(cur_view_itm.r[3]));
  EXPECT_NEAR(p.x, 300, 1);
  EXPECT_NEAR(p.z, 40, 1);
  stop();
}

TEST_F(WorldFrame, WireframeClearsToItsGreyAndLeavesOutTheSky) {
  struct Case {
    int quality;
    bool wireframe;
    uint32_t clear;  // the clear colour the sky's pixels keep, 0 where the sky draws
  };
  const Case cases[] = {{0, true, 0xB4B4B4B4}, {1, true, 0x5A5A5A5A}, {0, false, 0}, {1, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "quality " << c.quality << (c.wireframe ? " wireframe" : ""));
    startAt(c.quality);
    use_wireframe = c.wireframe;
    renderFrame(drawWorld);
    std::vector<uint32_t> image = readTarget(scene_color_tex);
    ASSERT_EQ(image.size(), size_t(FRAME_W * FRAME_H));
    if (c.wireframe && c.quality) savePng("world-frame-wireframe.png", image, FRAME_W, FRAME_H);
    uint32_t sky = image[FRAME_W / 2], ground = image[size_t((FRAME_H - 2) * FRAME_W + FRAME_W / 2)];
    if (c.clear) {
      EXPECT_EQ(sky, c.clear) << std::hex << sky;
    } else {
      EXPECT_GT(channel(sky, 0), channel(sky, 16)) << "a bluish sky " << std::hex << sky;
      EXPECT_NE(sky & 0xFFFFFF, ground & 0xFFFFFF) << "terrain below the sky";
    }
    stop();
  }
}

// Temporal anti-aliasing finds each pixel's place in the last frame through the
// scene depth. With the camera moved sideways between two frames, the blended
// image must stay close to the frame alone except where the move uncovers
// ground; history fetched through a wrong depth smears the lava pillar and the
// ground's pattern across the frame.
std::vector<uint32_t> unblended, blended;
void draw_and_blend() {
  render_world(0.02f);
  unblended = WorldRenderTest::readTarget(scene_color_tex);
  apply_postfx();
  blended = WorldRenderTest::readTarget(scene_history_tex);  // this frame's result, kept as the next history
}

TEST_F(WorldFrame, TemporalBlendOfAMovingCameraFollowsTheGround) {
  startAt(1);
  use_ppaa = true;
  taa_radius = 0;  // no jitter: the two frames differ by the move alone
  set_camera_pos(make_vec4(380, 25, 60, 1));  // looking down at the lava plateau
  freeCamVA = -0.4f;
  for (int i = 0; i < 3; i++) renderFrame(draw_and_blend);
  set_camera_pos(make_vec4(377, 25, 60, 1));
  renderFrame(draw_and_blend);
  ASSERT_EQ(blended.size(), unblended.size());
  int off = 0;
  for (size_t i = 0; i < blended.size(); i++)
    if (!near_argb(blended[i] | 0xFF000000u, unblended[i] | 0xFF000000u, 8)) off++;
  EXPECT_LT(off, FRAME_W * FRAME_H / 50) << "pixels whose blend strays from the frame";
}


// A wall of bark-coloured splats facing the camera, which looks towards the
// sun: every splat is turned from the sun. At low quality the splats show
// their colour as it is; at high quality the composite lights them, and they
// must keep most of that colour rather than sink to the sky's light alone,
// which left trees and rocks near black against the sun.
const uint32_t BARK = 0xFF5A3A1E;
Shader* wall_shader = nullptr;
PCloudModel* wall_model = nullptr;

uint32_t pack_normal(__m128 n) {
  auto byte = [](float v) { return uint32_t(lroundf((v + 1) * 127.5f)); };
  return byte(getx(n)) << 16 | byte(gety(n)) << 8 | byte(getz(n));
}

// A square of splats 4 units wide around centre, across the plane of unit normal n.
PointCloud* make_wall(__m128 centre, __m128 n = make_vec4(0, 0, -1, 0)) {
  __m128 a = normalize3(cross(n, make_vec4(0, 1, 0, 0)));
  __m128 b = cross(n, a);
  auto* c = new PointCloud;
  c->addChannel(CH_posi, 12);
  c->addChannel(CH_norm, 4);
  c->addChannel(CH_colr, 4);
  c->addChannel(CH_size, 4);
  c->updateCommonChannelOffsets();
  const int side = 40;
  c->numPoints = side * side;
  c->data.resize(c->numPoints * c->stride);
  for (int i = 0; i < c->numPoints; i++) {
    __m128 q = centre + a * (float(i % side - side / 2) * 0.1f) + b * (float(i / side - side / 2) * 0.1f);
    float p[3] = {getx(q), gety(q), getz(q)};
    memcpy(c->rec(i), p, 12);
    c->writeU(i, c->normCh, pack_normal(n));
    c->writeU(i, c->colrCh, BARK);
    c->writeF(i, c->sizeCh, 0.25f);
  }
  return c;
}

void draw_wall(float) {
  if (InstRender::renderShadow) return;
  PCloudRigidInstance rec = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}, 0xFFFFFFFF};
  for (PCloudInstancer* i : wall_model->lods[0]->instancers) memcpy(i->instances.alloc(sizeof rec), &rec, sizeof rec);
  set_ibuf(quad_ibuf);
  set_shader(wall_shader);
  pcloud_rigid.render(true);
}

// The brushes, the quad buffer and the rigid class, with the bark wall before
// the camera; end_splats frees them.
const __m128 WALL_CENTRE = make_vec4(256, 40, 262, 1);
void start_splats() {
  std::filesystem::create_directories(scratch_dir() + "brushes");
  for (const char* brush : {"bark.png", "leaf.png", "stone.png"})
    write_text_file(std::string("brushes/") + brush, read_binary_file(std::string(WORLD_DATA_DIR) + "brushes/" + brush));
  init_quad_ibuf();
  init_brush_texture();
  pcloud_rigid.init();
  // The sky's sun stands low towards +z; the camera looks along +z.
  set_camera_pos(make_vec4(256, 40, 256, 1));
  wall_model = pcloud_rigid.addModel("test/wall", make_wall(WALL_CENTRE));
  pcloud_rigid.buildPendingModels();
  gameobj_func_table.render_gameobj = draw_wall;
  gameobj_func_table.render_gameobj_shadow_map = nullptr;
  use_fog = false;  // the wall's own colour, without the little haze before it
}
void end_splats() {
  use_fog = true;
  pcloud_rigid.clear();
  close_quad_ibuf();
  release_texture(brush_tex);
  brush_tex = nullptr;
}
uint32_t centre_pixel() {
  std::vector<uint32_t> image = WorldRenderTest::readTarget(scene_color_tex);
  return image.size() == size_t(FRAME_W * FRAME_H) ? image[size_t(FRAME_H / 2 * FRAME_W + FRAME_W / 2)] : 0;
}

// Lit at both qualities as the composite lights them, splats turned from the
// sun keep most of their colour.
TEST_F(WorldFrame, SplatsTurnedFromTheSunKeepTheirColourAtBothQualities) {
  start_splats();
  uint32_t seen[2] = {};
  for (int quality : {0, 1}) {
    startAt(quality);
    wall_shader = create_shader("uberPCloud.sh", quality ? "INST_RIGID\0 1\0" : "INST_RIGID\0 1\0LOW_MODE\0 1\0");
    ASSERT_NE(wall_shader, nullptr);
    renderFrame(drawWorld);
    seen[quality] = centre_pixel();
    destroy_shader(wall_shader);
    stop();
  }
  end_splats();
  for (int quality : {0, 1})
    for (int shift : {16, 8, 0})
      EXPECT_GE(channel(seen[quality], shift), channel(BARK, shift) * 6 / 10)
          << std::hex << "quality " << quality << ": " << seen[quality];
}

// The same wall at high quality with a square of splats that only casts
// shadows set between it and the sun. Cast from afar, the shadow darkens the
// wall, but a splat keeps part of the light that comes through a crown
// instead of sinking to the sky's light alone. Set just in front of the wall,
// as the next splats of one crown lie, it must not shadow the wall: splats
// shadowing their neighbours turned crowns to dark speckle.
PCloudModel* caster_model = nullptr;
Shader* caster_shader = nullptr;

void draw_caster(float) {
  PCloudRigidInstance rec = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}, 0xFFFFFFFF};
  for (PCloudInstancer* i : caster_model->lods[0]->instancers) memcpy(i->instances.alloc(sizeof rec), &rec, sizeof rec);
  set_cull_mode(0);  // as the module draws its objects: the light sees splats from either side
  set_ibuf(quad_ibuf);
  set_shader(caster_shader);
  pcloud_rigid.render(true);
}

TEST_F(WorldFrame, ObjectShadowsDarkenSplatsWithoutBlackeningThem) {
  start_splats();
  startAt(1);
  wall_shader = create_shader("uberPCloud.sh", "INST_RIGID\0 1\0");
  caster_shader = create_shader("uberPCloud.sh", "INST_RIGID\0 1\0SHADOW\0 1\0");
  ASSERT_NE(caster_shader, nullptr);
  const bool taa = use_shadows_taa;
  use_shadows_taa = false;  // each frame's shadow alone
  struct Row {
    float toSun;  // the caster's distance from the wall towards the sun; 0 none
    uint32_t seen;
  } rows[] = {{0, 0}, {0.3f, 0}, {4, 0}};
  for (Row& row : rows) {
    if (row.toSun > 0) {
      // The sun's direction is the sky's after the first frame.
      __m128 sun = normalize3(sky_light_dir * make_vec4(1, 1, 1, 0));
      caster_model = pcloud_rigid.addModel(row.toSun < 1 ? "test/near" : "test/far",
                                           make_wall(WALL_CENTRE + sun * row.toSun, sun));
      pcloud_rigid.buildPendingModels();
      gameobj_func_table.render_gameobj_shadow_map = draw_caster;
    }
    renderFrame(drawWorld);
    row.seen = centre_pixel();
  }
  destroy_shader(caster_shader);
  destroy_shader(wall_shader);
  stop();
  use_shadows_taa = taa;
  end_splats();
  for (int shift : {16, 8, 0}) {
    EXPECT_GE(channel(rows[1].seen, shift), channel(rows[0].seen, shift) * 95 / 100)
        << std::hex << "a caster just in front " << rows[1].seen << ", none " << rows[0].seen;
    EXPECT_LE(channel(rows[2].seen, shift), channel(rows[0].seen, shift) * 85 / 100)
        << std::hex << "a caster afar " << rows[2].seen << ", none " << rows[0].seen;
    EXPECT_GE(channel(rows[2].seen, shift), channel(BARK, shift) / 2)
        << std::hex << "a caster afar " << rows[2].seen;
  }
}

// A surface of one grey over the whole screen at one view depth, its normal
// and its share of sunlight by facing given, drawn into the geometry targets
// for the composite and the shadow pass to light.
const char surface_shader_src[] = R"(
#include "world.hlsli"
#ifdef VSH
float4 vsh(float3 p : POSITION) : POSITION { return float4(p.xy, 0.5, 1); }
#endif
#ifdef PSH
float4 surface : register(c20);  // xyz the normal, w the facing share
float4 surface_depth : register(c21);  // x the view depth / far
GeometryTargets psh() {
  GeometryTargets o;
  o.depth = float4(pack_depth(surface_depth.x), 1);
  o.normal = float4(encode_normal(surface.xyz), MATERIAL_LIT);
  o.colour = float4(0.3, 0.3, 0.3, surface.w);
  return o;
}
#endif
)";
struct Surface {
  __m128 normal;
  float facing, depth;  // FACING_PLAIN or FACING_SPLAT; view depth in units
} surface;

void draw_surface(float) {
  Shader* s = create_shader("testSurface.sh", nullptr);
  set_shader(s);
  const float c[8] = {getx(surface.normal), gety(surface.normal), getz(surface.normal), surface.facing,
                      surface.depth / 1024, 0, 0, 0};
  set_ps_consts(20, c, 2);
  draw_postfx();
  destroy_shader(s);
}

// The shadow of a square plate facing the sun, cast only into the shadow
// maps, on a plain surface seen from close above, as the ground is. The plate
// has a hole in its middle a texel and a half of the map wide, centred on a
// texel, as a gap between a crown's splats leaves one: the surface under it
// must stay in shadow, and across the plate's edge the shadow term must fade
// over several pixels. Looked up texel by texel, the shadow was blocks with
// hard steps and holes.
struct Plate {
  __m128 centre, x, y;  // x and y: unit axes across the plate
  float half;           // half the side
  float hole[2];        // the hole's sides along x and y
} plate;

void draw_plate(float) {
  const float h = plate.half, kx = plate.hole[0] / 2, ky = plate.hole[1] / 2;
  const float rects[4][4] = {{-h, -h, -kx, h}, {kx, -h, h, h}, {-kx, -h, kx, -ky}, {-kx, ky, kx, h}};  // around the hole
  static const VDeclElem decl[] = {{0, 0, 3, 0, 0}, {0, 255, 0, 0, 0}};
  Shader* s = create_shader("testPlate.sh", nullptr);
  VBuffer* vb = create_vbuf(4 * 6 * 12, 0);
  float* v = static_cast<float*>(lock_vbuf(vb, 0, 0));
  for (const auto& r : rects) {
    const float corners[6][2] = {{r[0], r[1]}, {r[0], r[3]}, {r[2], r[1]}, {r[2], r[1]}, {r[0], r[3]}, {r[2], r[3]}};
    for (const auto& c : corners) {
      __m128 p = plate.centre + plate.x * c[0] + plate.y * c[1];
      *v++ = getx(p), *v++ = gety(p), *v++ = getz(p);
    }
  }
  unlock_vbuf(vb);
  set_shader(s);
  set_vdecl(get_vdecl(decl));
  set_vbuf(0, vb, 0, 12);
  set_cull_mode(0);
  draw_prim(D3DPT_TRIANGLELIST, 0, 8);
  set_vbuf(0, nullptr, 0, 0);
  release_vbuf(vb);
  destroy_shader(s);
}

// Moves p within its plane across the light so that it maps onto the centre of a texel of cascade 0.
__m128 onto_texel_centre(__m128 p) {
  const Matrix44& tm = shadow_cascade_tm[0];
  for (int axis = 0; axis < 2; axis++) {
    __m128 g = make_vec4(tm.r[0][axis], tm.r[1][axis], tm.r[2][axis], 0);
    float u = getx(dot3(p, g)) + tm.r[3][axis];
    float at = u * float(shadow_map_size) - 0.5f;
    p = p + g * ((nearbyintf(at) - at) / float(shadow_map_size) / getx(dot3(g, g)));
  }
  return p;
}

TEST_F(WorldFrame, ObjectShadowsOnTheGroundFadeAtTheirEdgesAndCloseOverGaps) {
  write_text_file("testPlate.sh", depth_caster_shader);
  write_text_file("testSurface.sh", surface_shader_src);
  startAt(1);
  const bool taa = use_shadows_taa;
  use_shadows_taa = false;  // each frame's shadow alone
  set_camera_pos(make_vec4(256, 40, 256, 1));
  freeCamHA = 3.14159265f;  // looking down with the sun behind
  freeCamVA = -1.3f;
  surface = {make_vec4(0, 1, 0, 0), 1, 2.5f};
  gameobj_func_table.render_gameobj = draw_surface;
  renderFrame(drawWorld);
  surface.normal = -cur_view_itm.r[2];
  __m128 ground = cur_view_itm.r[3] + cur_view_itm.r[2] * surface.depth;
  __m128 sun = normalize3(shadow_light_dir * make_vec4(1, 1, 1, 0));
  ASSERT_GT(getx(dot3(surface.normal, sun)), 0.4f) << "the surface turned towards the sun";
  renderFrame(drawWorld);
  std::vector<uint32_t> unshadowed = readTarget(scene_shadow_tex);
  ASSERT_EQ(unshadowed.size(), size_t(FRAME_W * FRAME_H));
  ASSERT_EQ(channel(unshadowed[size_t(FRAME_H / 2 * FRAME_W + FRAME_W / 2)], 16), 255u)
      << "the surface lit without the plate";
  // The plate three units towards the sun, across the light frame of the
  // cascade the surface falls in, whose texels need not be square.
  const Matrix44& tm = shadow_cascade_tm[0];
  __m128 gu = make_vec4(tm.r[0][0], tm.r[1][0], tm.r[2][0], 0), gv = make_vec4(tm.r[0][1], tm.r[1][1], tm.r[2][1], 0);
  const float size = float(shadow_map_size);
  plate = {onto_texel_centre(ground + sun * 3), normalize3(gu), normalize3(gv), 0.6f,
           {1.5f / (size * getx(length3(gu))), 1.5f / (size * getx(length3(gv)))}};
  gameobj_func_table.render_gameobj_shadow_map = draw_plate;
  renderFrame(drawWorld);
  std::vector<uint32_t> term = readTarget(scene_shadow_tex);
  use_shadows_taa = taa;
  stop();
  savePng("world-frame-plate-shadow.png", term, FRAME_W, FRAME_H);
  ASSERT_EQ(term.size(), size_t(FRAME_W * FRAME_H));
  auto at = [&](int x, int y) { return int(channel(term[size_t(y * FRAME_W + x)], 16)); };
  int fading = 0, dark = 0;
  for (int x = 0; x < FRAME_W; x++) {
    int v = at(x, FRAME_H / 2);
    fading += v > 25 && v < 230 && std::abs(x - FRAME_W / 2) > 8;  // the hole apart
    dark += v <= 25;
  }
  EXPECT_GT(dark, 10) << "the plate's shadow across the centre row";
  EXPECT_GE(fading, 6) << "pixels of the centre row on the shadow's two edges, between lit and shadowed";
  int brightest = 0;
  for (int y = FRAME_H / 2 - 6; y <= FRAME_H / 2 + 6; y++)
    for (int x = FRAME_W / 2 - 6; x <= FRAME_W / 2 + 6; x++) brightest = std::max(brightest, at(x, y));
  EXPECT_LE(brightest, 64) << "the most light through the hole of a texel and a half";
  EXPECT_LE(fading, 16) << "pixels of the centre row on the edges: each fades over three texels of the big map";
  // The shadow's middle, weighted by its darkness, lies where the plate's
  // centre casts it onto the surface (a pixel off when the lookup is half a
  // texel off or takes the other map's texels).
  __m128 q = plate.centre - sun * (getx(dot3(plate.centre - ground, surface.normal)) / getx(dot3(sun, surface.normal)));
  __m128 v = cur_view_tm.r[0] * getx(q) + cur_view_tm.r[1] * gety(q) + cur_view_tm.r[2] * getz(q) + cur_view_tm.r[3];
  __m128 c = cur_proj_tm.r[0] * getx(v) + cur_proj_tm.r[1] * gety(v) + cur_proj_tm.r[2] * getz(v) + cur_proj_tm.r[3];
  double sum = 0, sx = 0, sy = 0;
  for (int y = 0; y < FRAME_H; y++)
    for (int x = 0; x < FRAME_W; x++) {
      double d = 255 - at(x, y);
      sum += d, sx += d * x, sy += d * y;
    }
  EXPECT_NEAR(sx / sum, (getx(c) / getw(c) + 1) / 2 * FRAME_W, 0.35) << "the shadow's middle across the screen";
  EXPECT_NEAR(sy / sum, (1 - gety(c) / getw(c)) / 2 * FRAME_H, 0.35) << "the shadow's middle down the screen";
}

// A plain surface turned nearly edge-on to the sun casts its own depth into
// the shadow map, as a wall or a rock does: its depth follows its plane to
// each texel the lookup compares, so it is lit all over. Followed against its
// slope, the texels on one side seemed nearer the light than the surface and
// it shaded itself.
TEST_F(WorldFrame, APlainSurfaceLitAtAGrazingAngleDoesNotShadeItself) {
  write_text_file("testPlate.sh", depth_caster_shader);
  write_text_file("testSurface.sh", surface_shader_src);
  startAt(1);
  const bool taa = use_shadows_taa;
  use_shadows_taa = false;  // each frame's shadow alone
  set_camera_pos(make_vec4(256, 40, 256, 1));
  surface = {make_vec4(0, 1, 0, 0), 1, 4};
  gameobj_func_table.render_gameobj = draw_surface;
  renderFrame(drawWorld);  // the sun's direction
  // The view turned so that the surface, square to it, meets the sun at a
  // quarter of full facing.
  const float facing = 0.25f;
  __m128 sun = normalize3(shadow_light_dir * make_vec4(1, 1, 1, 0));
  __m128 across = normalize3(make_vec4(getz(sun), 0, -getx(sun), 0));
  __m128 fwd = sun * -facing + across * sqrtf(1 - facing * facing);
  freeCamVA = asinf(gety(fwd));
  freeCamHA = atan2f(-getx(fwd), getz(fwd));
  renderFrame(drawWorld);
  surface.normal = -cur_view_itm.r[2];
  ASSERT_NEAR(getx(dot3(surface.normal, sun)), facing, 0.01f);
  __m128 ground = cur_view_itm.r[3] + cur_view_itm.r[2] * surface.depth;
  plate = {ground, normalize3(cur_view_itm.r[0]), normalize3(cur_view_itm.r[1]), 4 * surface.depth, {0, 0}};
  gameobj_func_table.render_gameobj_shadow_map = draw_plate;
  renderFrame(drawWorld);
  std::vector<uint32_t> term = readTarget(scene_shadow_tex);
  use_shadows_taa = taa;
  stop();
  savePng("world-frame-grazing-surface.png", term, FRAME_W, FRAME_H);
  ASSERT_EQ(term.size(), size_t(FRAME_W * FRAME_H));
  int shaded = 0;
  for (uint32_t t : term) shaded += channel(t, 16) < 230;
  EXPECT_EQ(shaded, 0) << "pixels of the surface in its own shade";
}

TEST_F(WorldFrame, TheCompositeShadesPlainSurfacesByTheirFacingAndSplatsByHalf) {
  write_text_file("testSurface.sh", surface_shader_src);
  set_camera_pos(make_vec4(256, 40, 256, 1));
  use_fog = false;
  const bool taa = use_shadows_taa;
  use_shadows_taa = false;  // each frame's shadow alone
  startAt(1);
  renderFrame(drawWorld);  // the sky's light direction
  __m128 sun = normalize3(sky_light_dir * make_vec4(1, 1, 1, 0));
  gameobj_func_table.render_gameobj = draw_surface;
  struct Row {
    float toSun;   // the normal: towards the sun (1) or from it (-1)
    float facing;  // FACING_PLAIN or FACING_SPLAT
    int seen;      // the sum of the centre pixel's channels
  } rows[] = {{1, 1, 0}, {-1, 1, 0}, {1, 0.5f, 0}, {-1, 0.5f, 0}};
  for (Row& r : rows) {
    surface = {sun * r.toSun, r.facing, 10};
    renderFrame(drawWorld);
    uint32_t c = centre_pixel();
    r.seen = int(channel(c, 16) + channel(c, 8) + channel(c, 0));
  }
  stop();
  use_fog = true;
  use_shadows_taa = taa;
  const int facing = rows[0].seen, away = rows[1].seen, splatFacing = rows[2].seen, splatAway = rows[3].seen;
  EXPECT_LT(away, facing * 7 / 10) << "a plain surface turned from the sun against one facing it";
  EXPECT_NEAR(splatFacing, facing, 6) << "a splat facing the sun against a plain surface";
  float sunShare = float(splatAway - away) / float(facing - away);
  EXPECT_NEAR(sunShare, 0.5f, 0.1f) << "the sunlight a splat turned from the sun keeps";
}

// Leaf splats a little apart before the camera: what the leaf brush keeps of
// them at high quality must cover about as many pixels as the discs of low
// quality, or crowns show more sky at high quality (the leaf's ellipse alone
// covered six tenths of the disc).
PointCloud* make_leaves(__m128 centre) {
  auto* c = new PointCloud;
  c->addChannel(CH_posi, 12);
  c->addChannel(CH_norm, 4);
  c->addChannel(CH_colr, 4);
  c->addChannel(CH_size, 4);
  c->addChannel(CH_brsh, 1);
  c->updateCommonChannelOffsets();
  const int side = 5;
  c->numPoints = side * side;
  c->data.resize(c->numPoints * c->stride);
  for (int i = 0; i < c->numPoints; i++) {
    float p[3] = {getx(centre) + float(i % side - side / 2) * 1.5f, gety(centre) + float(i / side - side / 2) * 1.5f,
                  getz(centre)};
    memcpy(c->rec(i), p, 12);
    c->writeU(i, c->normCh, 0x7F7F00);
    c->writeU(i, c->colrCh, 0xFF30A020);
    c->writeF(i, c->sizeCh, 1.0f);
    c->rec(i)[c->brshCh] = uint8_t(find_pcloud_brush("leaf", 0));
  }
  return c;
}

TEST_F(WorldFrame, LeafSplatsCoverAtHighQualityWhatTheirDiscsCoverAtLow) {
  start_splats();
  wall_model = pcloud_rigid.addModel("test/leaves", make_leaves(WALL_CENTRE));
  pcloud_rigid.buildPendingModels();
  int covered[2] = {};
  for (int quality : {0, 1}) {
    startAt(quality);
    wall_shader = create_shader("uberPCloud.sh", quality ? "INST_RIGID\0 1\0" : "INST_RIGID\0 1\0LOW_MODE\0 1\0");
    ASSERT_NE(wall_shader, nullptr);
    std::vector<uint32_t> frames[2];
    for (std::vector<uint32_t>& frame : frames) {
      gameobj_func_table.render_gameobj = &frame == frames ? nullptr : draw_wall;
      renderFrame(drawWorld);
      frame = readTarget(scene_color_tex);
    }
    ASSERT_EQ(frames[0].size(), frames[1].size());
    for (size_t i = 0; i < frames[0].size(); i++) covered[quality] += !near_argb(frames[0][i], frames[1][i], 8);
    destroy_shader(wall_shader);
    stop();
  }
  end_splats();
  EXPECT_GT(covered[0], 500) << "pixels of the discs";
  EXPECT_NEAR(covered[1], covered[0], covered[0] / 8) << "pixels of the leaves at high quality against the discs";
}

// Flat land of one colour under the sun at noon, with a plain grey in place of
// the detail and noise textures, so that a point of the ground shows the same
// colour from everywhere but for the haze before it. Haze grows with the
// distance along the ground: the land seen from high up looks as it does from
// near the ground at the same distance along it. Haze by the distance through
// the air turned the land below white as the player flew up.
const float FLAT_GROUND = 1;
const uint32_t FLAT_COLOUR = 0xFF608040;

Texture* grey_texture() {
  Texture* t = create_texture(1, 1, TEXFMT_A8R8G8B8, 1);
  int pitch = 0;
  *static_cast<uint32_t*>(lock_texture(t, pitch, 0)) = 0xFF808080;
  unlock_texture(t, 0);
  return t;
}

struct Sight {
  float height;  // of the camera above the ground
  float along;   // the point's distance from under the camera along the ground
};

// The mean colour of the middle 4 x 2 pixels with the camera `height` above
// the flat ground, looking at the point `along` ahead of it along the ground.
uint32_t seen_at_centre(WorldRenderTest& test, Sight p) {
  set_camera_pos(make_vec4(256, FLAT_GROUND + p.height, 100, 1));
  freeCamHA = 0;  // along +z
  freeCamVA = -atan2f(p.height, p.along);
  test.renderFrame([] { render_world(0.02f); });
  std::vector<uint32_t> image = WorldRenderTest::readTarget(scene_color_tex);
  if (image.size() != size_t(FRAME_W * FRAME_H)) return 0;
  uint32_t sum[3] = {};
  for (int y = FRAME_H / 2 - 1; y <= FRAME_H / 2; y++)
    for (int x = FRAME_W / 2 - 2; x < FRAME_W / 2 + 2; x++)
      for (int c = 0; c < 3; c++) sum[c] += channel(image[size_t(y * FRAME_W + x)], 16 - 8 * c);
  return 0xFF000000u | (sum[0] + 4) / 8 << 16 | (sum[1] + 4) / 8 << 8 | (sum[2] + 4) / 8;
}

class FlatLandFrame : public WorldFrame {
 protected:
  void SetUp() override {
    WorldFrame::SetUp();
    land = std::make_unique<EarthseaData>();
    std::memset(static_cast<void*>(land.get()), 0, sizeof(EarthseaData));
    for (int i = 0; i < HMAP_CELLS; i++) land->hmap[i] = FLAT_GROUND, land->surface[i].color = FLAT_COLOUR;
    for (GameObjWorldState* s : states) s->earthsea.data = land.get();
    shadowsTaa = use_shadows_taa;
    use_shadows_taa = false;  // the frame's own shadow term, no history
    taa_radius = 0;
  }
  void TearDown() override {
    use_shadows_taa = shadowsTaa;
    WorldFrame::TearDown();
  }
  // The renderers at one quality with the sun overhead and the flat textures.
  void startFlat(int quality) {
    startAt(quality);
    set_sun_dir(make_vec4(0, 1, 0, 0), false);
    release_texture(hmr.detailTex);
    hmr.detailTex = grey_texture();
    noise = sky_tex;
    sky_tex = grey_texture();
  }
  void stopFlat() {
    release_texture(sky_tex);
    sky_tex = noise;
    stop();
  }
  // Each point seen from its height and from near the ground at the same
  // distance along it: the two colours must match.
  void expectHazedAlongTheGround(int quality, const std::vector<Sight>& points) {
    startFlat(quality);
    for (Sight p : points) {
      uint32_t fromAir = seen_at_centre(*this, p);
      uint32_t nearGround = seen_at_centre(*this, {p.along > 0 ? 40.0f : 2.0f, p.along});
      EXPECT_TRUE(near_argb(fromAir, nearGround, 3))
          << "quality " << quality << ", " << p.height << " up, " << p.along << " along the ground: " << std::hex
          << fromAir << " from the air, " << nearGround << " from near the ground";
    }
    stopFlat();
  }

  std::unique_ptr<EarthseaData> land;
  bool shadowsTaa = true;
  Texture* noise = nullptr;
};

// From about 70, 130 and 250 units up, looking straight down and down at land
// half the land's reach away (near the foot of a level view at high quality).
TEST_F(FlatLandFrame, TheLandSeenFromTheAirKeepsItsColours) {
  for (int quality : {0, 1}) {
    float half = (quality ? LAND_REACH_HIGH : LAND_REACH_LOW) / 2;
    std::vector<Sight> points;
    for (float height : {70.0f, 130.0f, 250.0f}) points.push_back({height, 0}), points.push_back({height, half});
    expectHazedAlongTheGround(quality, points);
  }
}

// Before the haze closes over the last quarter of the land's reach, land at
// 0.7 of it carries from high up only the haze of its distance along the ground.
TEST_F(FlatLandFrame, FromHighUpLandAtSevenTenthsOfTheReachIsHazedByItsDistanceAlongTheGround) {
  expectHazedAlongTheGround(0, {{250, 0.7f * LAND_REACH_LOW}});
  expectHazedAlongTheGround(1, {{250, 0.7f * LAND_REACH_HIGH}});
}

// At high quality the composite hazes the land near the camera as the
// horizon pass hazes the land past it, closing at the horizon's reach: land
// at nine tenths of the low quality's reach carries only the haze of its
// distance, as land a little nearer does.
TEST_F(FlatLandFrame, AtHighQualityLandPastTheLowQualitysCloseKeepsItsColour) {
  startFlat(1);
  uint32_t nearer = seen_at_centre(*this, {40, 0.7f * LAND_REACH_LOW});
  uint32_t farther = seen_at_centre(*this, {40, 0.9f * LAND_REACH_LOW});
  stopFlat();
  EXPECT_TRUE(near_argb(farther, nearer, 8)) << std::hex << farther << " at 0.9 of the low reach, " << nearer << " at 0.7";
}

// Past the land drawn (at low quality from 40 up at 1.3 of the land's reach,
// at high from 500 up at 1.05 of it, where a pixel of this small view spans
// few cells), the distant land shows the land's green in the haze, and the
// distant sea the blue of deep water, not the sky's white.
TEST_F(FlatLandFrame, PastTheLandDrawnTheDistantLandShowsItsColours) {
  struct Case {
    const char* what;
    float water;          // depth over the land
    int richer, poorer;   // the channel (shift) that must stand out over the other
  } cases[] = {{"land", 0, 8, 0}, {"sea", 8, 0, 16}};
  for (const Case& c : cases) {
    for (int i = 0; i < HMAP_CELLS; i++) land->water[i].setDepth(int64_t(c.water * DEPTH_SCALE));
    for (int quality : {0, 1}) {
      startFlat(quality);
      uint32_t seen = seen_at_centre(*this, quality ? Sight{500, 1.05f * LAND_REACH_HIGH} : Sight{40, 1.3f * LAND_REACH_LOW});
      stopFlat();
      EXPECT_GT(int(channel(seen, c.richer)), int(channel(seen, c.poorer)) + 10)
          << c.what << ", quality " << quality << ": " << std::hex << seen;
    }
  }
}

// Distance along the ground from the camera to where pixel (px, py) of the
// last frame meets the plane y = height, or -1.
float ground_distance(int px, int py, float height) {
  float nx = float(px) / float(FRAME_W) * 2 - 1, ny = 1 - float(py) / float(FRAME_H) * 2;
  __m128 ray = cur_view_itm[0] * (nx / getx(cur_proj_tm[0])) + cur_view_itm[1] * (ny / gety(cur_proj_tm[1])) +
               cur_view_itm[2];
  if (gety(ray) >= 0) return -1;
  float t = (height - gety(cur_view_itm[3])) / gety(ray);
  return t * sqrtf(getx(ray) * getx(ray) + getz(ray) * getz(ray));
}

int channels_apart(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift : {0, 8, 16}) most = std::max(most, std::abs(int(channel(a, shift)) - int(channel(b, shift))));
  return most;
}

// Water over all the flat land, seen looking down at the end of the land
// disc, where the drawn water ends: up the middle column, the colour changes
// across the rows about its end no more than between neighbouring rows nearer
// the camera or farther. The distant water had a colour of its own (a step at
// the end), and at high quality the water drawn over no land took the sky
// behind it (a jagged light line along the end). Deep water under a low sun
// was shaded by the sea floor's shadow (the floor lies below the water's own
// surface as the sun sees it), dark against the lit distant water.
TEST_F(FlatLandFrame, WhereTheDrawnWaterEndsTheDistantWaterTakesItsColour) {
  struct Case {
    const char* name;
    float depth, height, sunY;
  } cases[] = {{"shallow", 2, 40, 1}, {"deep_low_sun", 30, 150, 0.5f}};
  for (const Case& c : cases) {
    for (int i = 0; i < HMAP_CELLS; i++) land->water[i].setDepth(int64_t(c.depth * DEPTH_SCALE));
    const float surface = FLAT_GROUND + c.depth;
    for (int quality : {0, 1}) {
      SCOPED_TRACE(testing::Message() << c.name << ", quality " << quality);
      startFlat(quality);
      set_sun_dir(make_vec4(sqrtf(1 - c.sunY * c.sunY), c.sunY, 0, 0), false);
      set_camera_pos(make_vec4(256, surface + c.height, 100, 1));
      freeCamHA = 0;
      freeCamVA = -atan2f(c.height, LAND_REACH_LOW);
      renderFrame([] { render_world(0.02f); });
      std::vector<uint32_t> image = readTarget(scene_color_tex);
      ASSERT_EQ(image.size(), size_t(FRAME_W * FRAME_H));
      int elsewhereStep = 0, endStep = 0, elsewhereRows = 0, endRows = 0;
      for (int py = FRAME_H - 1; py > 0; py--) {
        float d = ground_distance(FRAME_W / 2, py, surface), next = ground_distance(FRAME_W / 2, py - 1, surface);
        if (d < 0 || next < 0) break;
        int step =
            channels_apart(image[size_t(py * FRAME_W + FRAME_W / 2)], image[size_t((py - 1) * FRAME_W + FRAME_W / 2)]);
        if ((d >= 30 && next <= 85) || (d >= 1.25f * LAND_REACH_LOW && next <= 2 * LAND_REACH_LOW))
          elsewhereStep = std::max(elsewhereStep, step), elsewhereRows++;
        if (next >= 0.7f * LAND_REACH_LOW && d <= 1.15f * LAND_REACH_LOW) endStep = std::max(endStep, step), endRows++;
      }
      std::string name = std::string("water_end_") + c.name + (quality ? "_high.png" : "_low.png");
      WorldRenderTest::savePng(name.c_str(), image, FRAME_W, FRAME_H);
      stopFlat();
      EXPECT_GT(elsewhereRows, 10);
      EXPECT_GT(endRows, 5);
      EXPECT_LE(endStep, elsewhereStep + 1) << "the largest step between rows about the end of the drawn water "
                                            << "against the largest nearer and farther";
    }
  }
}

// The flat land reshaped cell by cell at high quality, seen along +z from the
// camera's cell (256, 100), zoomed in where a test looks at a few rows.
class ShoreFrame : public FlatLandFrame {
 protected:
  void TearDown() override {
    cam_zoom = cam_zoom_prev = 1;
    FlatLandFrame::TearDown();
  }
  // Every cell's ground, the water over it, its colour and its overlay, from (x, z).
  template <class Cell>
  void shape(Cell cell) {
    for (int z = 0; z < HMAP_SIZE; z++)
      for (int x = 0; x < HMAP_SIZE; x++) {
        int i = hmap_index(x, z);
        float water = 0;
        cell(x, z, land->hmap[i], water, land->surface[i].color, land->surface[i].topColor);
        land->water[i].setDepth(int64_t(water * DEPTH_SCALE));
      }
  }
  // The camera `height` over the level y = `level`, looking at the point
  // `along` ahead over the ground, zoomed `zoom` times; the land drawn as it
  // now is, as a new world's first frame.
  void look(float level, float height, float along, float zoom) {
    set_camera_pos(make_vec4(256, level + height, 100, 1));
    freeCamHA = 0;
    freeCamVA = -atan2f(height, along);
    cam_zoom = cam_zoom_prev = zoom;
    HeightmapRenderer::reset();
    renderFrame([] { render_world(0.02f); });
  }
};

// Pixels of the last high-quality frame where water was drawn over no land:
// at the land disc's end, where the water stands higher than the land under it.
std::vector<bool> water_over_no_land() {
  std::vector<uint32_t> depth = WorldRenderTest::readTarget(postfx_screen_tex[3]),
                        water = WorldRenderTest::readTarget(postfx_screen_tex[2]);
  std::vector<bool> over(depth.size());
  for (size_t i = 0; i < depth.size() && i < water.size(); i++)
    over[i] = channel(water[i], 24) && !channel(depth[i], 24);
  return over;
}

// The ground's overlay shows as the blend of the two colours in every lookup
// of the ground's colour at high quality: the land, the water drawn over no
// land at the land disc's end, the horizon past it and the distant land. The
// land lies under bands of water along the view, side by side: none, shallow
// and deep; seen overlaid it must look as the land of the blended colour does.
TEST_F(ShoreFrame, TheGroundsOverlayShowsAsTheBlendOfItsColoursInEveryLookup) {
  // The overlay covers three quarters; its channels put the blend on the
  // colour map's 5 and 6 bits, which hold the blended land.
  const uint32_t base = 0xFF306020, overlay = 0xC0F6F2FB;
  uint32_t blend = 0xFF000000;
  for (int shift : {16, 8, 0}) {
    float most = shift == 8 ? 63.0f : 31.0f, stored = float(channel(base, shift) >> (shift == 8 ? 2 : 3)) / most;
    float a = float(channel(overlay, 24)) / 255, mixed = stored + (float(channel(overlay, shift)) / 255 - stored) * a;
    blend |= uint32_t(lrintf(mixed * most)) << (shift == 8 ? 2 : 3) << shift;
  }
  struct Sight {
    const char* name;
    float height, along, zoom;
    int overNoLand, horizon, distant;  // the least pixels of each the view must hold
  } sights[] = {{"the land's end", 30, 130, 4, 40, 1000, 0}, {"the distant land", 500, 525, 1, 0, 1000, 1000}};
  const float depths[4] = {0, 0.4f, 1.5f, 4};
  startFlat(1);
  for (const Sight& s : sights) {
    SCOPED_TRACE(s.name);
    std::vector<uint32_t> seen[2];
    for (int baked : {0, 1}) {
      shape([&](int x, int, float& ground, float& water, uint32_t& colour, uint32_t& top) {
        ground = FLAT_GROUND, water = depths[(x >> 4) & 3];
        colour = baked ? blend : base, top = baked ? 0 : overlay;
      });
      look(FLAT_GROUND, s.height, s.along, s.zoom);
      seen[baked] = readTarget(scene_color_tex);
      ASSERT_EQ(seen[baked].size(), size_t(FRAME_W * FRAME_H));
    }
    std::vector<bool> over = water_over_no_land();
    ASSERT_EQ(over.size(), size_t(FRAME_W * FRAME_H));
    int overNoLand = 0, horizon = 0, distant = 0, off = 0;
    for (int py = 0; py < FRAME_H; py++)
      for (int px = 0; px < FRAME_W; px++) {
        size_t i = size_t(py * FRAME_W + px);
        float d = ground_distance(px, py, FLAT_GROUND);
        overNoLand += over[i];
        horizon += d > 140 && d < 480;
        distant += d > 520;
        if (!near_argb(seen[0][i], seen[1][i], 3) && ++off <= 3)
          ADD_FAILURE() << "pixel " << px << ", " << py << " at " << d << " along the ground: " << std::hex
                        << seen[0][i] << " overlaid, " << seen[1][i] << " blended";
      }
    savePng(s.height < 100 ? "overlay_land_end.png" : "overlay_distant.png", seen[0], FRAME_W, FRAME_H);
    EXPECT_EQ(off, 0);
    EXPECT_GE(overNoLand, s.overNoLand) << "pixels of water over no land";
    EXPECT_GE(horizon, s.horizon) << "pixels of ground 140 to 480 away";
    EXPECT_GE(distant, s.distant) << "pixels of ground past 520";
  }
  stopFlat();
}

// Water drawn over no land at the land disc's end lies over the ground under
// its surface: with the ground red about the disc's end and green elsewhere,
// those pixels must show what they show over ground red all over. Ground far
// along the view ray is green.
TEST_F(ShoreFrame, WaterOverNoLandTakesTheColourOfTheGroundUnderIt) {
  const uint32_t underEnd = 0xFFC03020, elsewhere = 0xFF40C040;
  const float depth = 1.5f;
  startFlat(1);
  std::vector<uint32_t> seen[2];
  for (int banded : {0, 1}) {
    shape([&](int, int z, float& ground, float& water, uint32_t& colour, uint32_t&) {
      ground = FLAT_GROUND, water = depth;
      colour = !banded || (z >= 200 && z < 260) ? underEnd : elsewhere;
    });
    look(FLAT_GROUND + depth, 30, 130, 4);
    seen[banded] = readTarget(scene_color_tex);
    ASSERT_EQ(seen[banded].size(), size_t(FRAME_W * FRAME_H));
  }
  std::vector<bool> over = water_over_no_land();
  savePng("water_over_no_land.png", seen[1], FRAME_W, FRAME_H);
  stopFlat();
  int overNoLand = 0, off = 0;
  for (size_t i = 0; i < over.size(); i++) {
    if (!over[i]) continue;
    overNoLand++;
    if (!near_argb(seen[1][i], seen[0][i], 3) && ++off <= 3)
      ADD_FAILURE() << "pixel " << i % FRAME_W << ", " << i / FRAME_W << std::hex << ": " << seen[1][i]
                    << " with the ground "
                    << "banded, " << seen[0][i] << " with it red all over";
  }
  EXPECT_GE(overNoLand, 40) << "pixels of water over no land";
  EXPECT_EQ(off, 0) << "of " << overNoLand;
}

// The mean red, green and blue of the middle 8 x 8 pixels of a frame, or 0.
uint32_t centre_mean(const std::vector<uint32_t>& image) {
  if (image.size() != size_t(FRAME_W * FRAME_H)) return 0;
  uint32_t sum[3] = {};
  for (int y = FRAME_H / 2 - 4; y < FRAME_H / 2 + 4; y++)
    for (int x = FRAME_W / 2 - 4; x < FRAME_W / 2 + 4; x++)
      for (int c = 0; c < 3; c++) sum[c] += channel(image[size_t(y * FRAME_W + x)], 16 - 8 * c);
  return 0xFF000000u | (sum[0] + 32) / 64 << 16 | (sum[1] + 32) / 64 << 8 | (sum[2] + 32) / 64;
}

// Water however shallow is drawn over the ground and takes the light on its
// surface: under a low sun the sun map, whose heights include the water's,
// has the sea floor in the shade of the water over it even a few tenths
// deep. Looking down at water 0.3, 0.7 and 2 deep (less than half opaque
// below about 0.87), the shadow term is lit, and the ground shows the water
// over it the more the deeper.
TEST_F(ShoreFrame, ShallowWaterIsDrawnAndLitAsItsSurface) {
  const uint32_t sand = 0xFFC8B478;
  startFlat(1);
  set_sun_dir(make_vec4(sqrtf(1 - 0.2f * 0.2f), 0.2f, 0, 0), false);
  struct Row {
    float depth;
    uint32_t colour, shadow;  // the centre's mean
  } rows[] = {{0, 0, 0}, {0.3f, 0, 0}, {0.7f, 0, 0}, {2, 0, 0}};
  for (Row& r : rows) {
    shape([&](int, int, float& ground, float& water, uint32_t& colour, uint32_t&) {
      ground = FLAT_GROUND, water = r.depth, colour = sand;
    });
    look(FLAT_GROUND + r.depth, 15, 15, 1);
    r.colour = centre_mean(readTarget(scene_color_tex));
    r.shadow = centre_mean(readTarget(scene_shadow_tex));
  }
  stopFlat();
  int last = 0;
  for (const Row& r : rows) {
    if (r.depth == 0) continue;
    EXPECT_GE(channel(r.shadow, 16), 250u) << r.depth << " deep: the shadow term " << std::hex << r.shadow;
    int apart = channels_apart(r.colour, rows[0].colour);
    EXPECT_GT(apart, last + 8) << r.depth << " deep: " << std::hex << r.colour << " against the dry ground's "
                               << rows[0].colour;
    last = apart;
  }
}

// Under water the shadow term is the water surface's, its plane the
// surface's and not that of the floor drawn under it. A caster flush with the
// surface (a raft's deck) follows its plane to each texel of the lookup, so
// the water about it is lit; followed along the plane of a floor sloping
// towards the sun or away from it, the texels on one side seemed nearer the
// light than the water and shaded it.
TEST_F(ShoreFrame, UnderWaterTheShadowTermFollowsTheSurfaceNotTheFloor) {
  write_text_file("testPlate.sh", depth_caster_shader);
  const float surface = FLAT_GROUND + 30;
  startFlat(1);
  set_sun_dir(make_vec4(sqrtf(1 - 0.5f * 0.5f), 0.5f, 0, 0), false);
  gameobj_func_table.render_gameobj_shadow_map = draw_plate;
  for (float slope : {0.0f, 0.5f, -0.5f}) {
    SCOPED_TRACE(testing::Message() << "the floor falling " << slope << " a unit along +x");
    shape([&](int x, int, float& ground, float& water, uint32_t&, uint32_t&) {
      ground = surface - 16 - slope * std::clamp(float(x - 256), -24.0f, 24.0f), water = surface - ground;
    });
    plate = {make_vec4(256, surface, 115, 1), make_vec4(1, 0, 0, 0), make_vec4(0, 0, 1, 0), 30, {0, 0}};
    look(surface, 15, 15, 1);
    std::vector<uint32_t> term = readTarget(scene_shadow_tex);
    ASSERT_EQ(term.size(), size_t(FRAME_W * FRAME_H));
    savePng(slope > 0 ? "shadow_over_falling_floor.png" : slope < 0 ? "shadow_over_rising_floor.png"
                                                                     : "shadow_over_level_floor.png",
            term, FRAME_W, FRAME_H);
    int shaded = 0;
    for (int y = FRAME_H / 4; y < FRAME_H * 3 / 4; y++)
      for (int x = FRAME_W / 4; x < FRAME_W * 3 / 4; x++) shaded += channel(term[size_t(y * FRAME_W + x)], 16) < 230;
    EXPECT_EQ(shaded, 0) << "pixels of the middle half in shade";
  }
  stopFlat();
}

// The mean of the three channels of the pixels `in` picks, 0..255.
float mean_brightness(const std::vector<uint32_t>& image, const std::vector<bool>& in) {
  double sum = 0;
  int n = 0;
  for (size_t i = 0; i < image.size() && i < in.size(); i++)
    if (in[i]) sum += channel(image[i], 16) + channel(image[i], 8) + channel(image[i], 0), n++;
  return n ? float(sum / (3.0 * n)) : 0;
}

// The mean colour of the pixels `in` picks.
uint32_t mean_colour(const std::vector<uint32_t>& image, const std::vector<bool>& in) {
  double sum[3] = {};
  int n = 0;
  for (size_t i = 0; i < image.size() && i < in.size(); i++)
    if (in[i]) n++, sum[0] += channel(image[i], 16), sum[1] += channel(image[i], 8), sum[2] += channel(image[i], 0);
  if (!n) return 0;
  return 0xFF000000u | uint32_t(sum[0] / n) << 16 | uint32_t(sum[1] / n) << 8 | uint32_t(sum[2] / n);
}

// A night a player can read, under the sample sky script's "normal" and
// "hazy" skies, at both qualities: grassland before the camera, the sea from
// 25 units ahead, the sky above, and a wall of bark splats standing on the
// land. Seen by day (the sun 50 degrees up behind the camera), at dusk (6
// degrees below the horizon ahead) and by night (60 degrees below ahead, the
// moon behind the camera), the night's land and sea, the view's lower half,
// keep their sky's share of the day's brightness, give or take 0.04 (the
// moonlight a fifth stronger added 0.065), while the whole view keeps 15 %,
// the dusk lies between the day and the night, the land and the sea keep
// colours apart, and the wall takes the change of light the land around it
// takes. The night keys near black left the view at a few per cent; moonlight
// counted at twice the sunlight's measure lit the night's land brighter than
// the day's, and with the moon blended in over the whole twilight the dusk
// lay darker than the night.
struct SkyViews {
  const char* sky;
  float nightOfDay;  // the night's lower half against the day's
  std::vector<uint32_t> day, dusk, night;
};

// The pixels of the view's parts: the wall (where it changes the day's view
// without it), the land before it, the sea and the view's lower half.
struct NightParts {
  std::vector<bool> all, wall, land, water, lower;
};

NightParts night_parts(const std::vector<uint32_t>& day, const std::vector<uint32_t>& bare) {
  NightParts p;
  p.all.assign(size_t(FRAME_W * FRAME_H), true);
  p.wall = p.land = p.water = p.lower = std::vector<bool>(p.all.size());
  for (int py = 0; py < FRAME_H; py++)
    for (int px = 0; px < FRAME_W; px++) {
      size_t i = size_t(py * FRAME_W + px);
      p.wall[i] = !near_argb(day[i], bare[i], 8);
      float d = ground_distance(px, py, FLAT_GROUND);
      p.land[i] = !p.wall[i] && d > 3 && d < 20;
      p.water[i] = !p.wall[i] && d > 32 && d < 90;
      p.lower[i] = py >= FRAME_H / 2;
    }
  return p;
}

// The change of brightness from the day's view to `later` of the parts `in` picks.
float change_from_day(const SkyViews& s, const std::vector<uint32_t>& later, const std::vector<bool>& in) {
  return mean_brightness(later, in) / std::max(mean_brightness(s.day, in), 1.0f);
}

void expect_a_night_darker_than_the_day_yet_readable(const SkyViews& s, const NightParts& p) {
  float day = mean_brightness(s.day, p.lower), dusk = mean_brightness(s.dusk, p.lower),
        night = mean_brightness(s.night, p.lower);
  EXPECT_NEAR(night / day, s.nightOfDay, 0.04f) << "the night's lower half against the day's " << day;
  EXPECT_GT(dusk, night) << "the dusk's lower half against the night's";
  EXPECT_LT(dusk, day) << "the dusk's lower half against the day's";
  float whole = mean_brightness(s.night, p.all);
  EXPECT_GE(whole, 0.15f * 255) << "the night view's mean brightness";
  EXPECT_GE(whole, mean_brightness(s.day, p.all) / 5) << "the night view against the day view";
  uint32_t landColour = mean_colour(s.night, p.land), seaColour = mean_colour(s.night, p.water);
  EXPECT_GE(channels_apart(landColour, seaColour), 16) << std::hex << "the land " << landColour << ", the sea "
                                                       << seaColour;
  for (const std::vector<uint32_t>* later : {&s.dusk, &s.night}) {
    float landChange = change_from_day(s, *later, p.land), wallChange = change_from_day(s, *later, p.wall);
    EXPECT_NEAR(wallChange, landChange, landChange * 0.5f)
        << (later == &s.dusk ? "at dusk" : "by night") << " the wall's brightness against by day, beside the land's";
  }
}

TEST_F(ShoreFrame, AMoonlitNightShowsTheLandTheSeaAndWhatStandsOnThemAsTheLandIsLit) {
  const uint32_t grass = 0xFF4C7A30;
  const float sea = FLAT_GROUND + 0.2f;
  shape([&](int, int z, float& ground, float& water, uint32_t& colour, uint32_t&) {
    bool wet = z >= 125;
    ground = wet ? FLAT_GROUND - 4 : FLAT_GROUND, water = wet ? sea - ground : 0, colour = wet ? 0xFFB0A070 : grass;
  });
  start_splats();
  use_fog = true;
  wall_model = pcloud_rigid.addModel("test/night_wall", make_wall(make_vec4(256, FLAT_GROUND + 2.5f, 112, 1)));
  pcloud_rigid.buildPendingModels();
  const __m128 day = make_vec4(0.35f, 0.766f, -0.54f, 0), dusk = make_vec4(0.5517f, -0.1045f, 0.8275f, 0),
               night = make_vec4(0.28f, -0.866f, 0.42f, 0);
  for (int quality : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "quality " << quality);
    startFlat(quality);
    wall_shader = create_shader("uberPCloud.sh", quality ? "INST_RIGID\0 1\0" : "INST_RIGID\0 1\0LOW_MODE\0 1\0");
    ASSERT_NE(wall_shader, nullptr);
    // Each view the second frame, with the first as its history.
    auto view = [&](__m128 sun) {
      set_sun_dir(sun, false);
      for (int frame = 0; frame < 2; frame++) look(FLAT_GROUND, 6, 30, 1);
      return readTarget(scene_color_tex);
    };
    std::vector<SkyViews> skies = {{"normal", 0.38f, {}, {}, {}}, {"hazy", 0.43f, {}, {}, {}}};
    for (SkyViews& s : skies) {
      set_sky_name(s.sky);
      s.day = view(day), s.dusk = view(dusk), s.night = view(night);
    }
    set_sky_name("normal");
    gameobj_func_table.render_gameobj = nullptr;
    NightParts parts = night_parts(skies[0].day, view(day));
    gameobj_func_table.render_gameobj = draw_wall;
    ASSERT_GT(std::count(parts.wall.begin(), parts.wall.end(), true), 300);
    destroy_shader(wall_shader);
    stopFlat();
    for (const SkyViews& s : skies) {
      SCOPED_TRACE(s.sky);
      ASSERT_EQ(s.night.size(), size_t(FRAME_W * FRAME_H));
      std::string q = quality ? "_high_" : "_low_";
      savePng(("night" + q + s.sky + ".png").c_str(), s.night, FRAME_W, FRAME_H);
      savePng(("night_dusk" + q + s.sky + ".png").c_str(), s.dusk, FRAME_W, FRAME_H);
      savePng(("night_day" + q + s.sky + ".png").c_str(), s.day, FRAME_W, FRAME_H);
      expect_a_night_darker_than_the_day_yet_readable(s, parts);
    }
  }
  end_splats();
}

// Two rings of hills about the camera's cell past the land drawn, where the
// horizon grid stands, the farther taller: from near the ground the nearer
// ring hides the farther's foot. The land up to the nearer ring's crest is
// red, all past it green. The grid's quads go out row after row and column
// after column whatever the heading; without depth of their own, a farther
// quad drawn after a nearer one painted over it wherever the view runs along
// that order (in the main menu's world, farther stretches of ridges showed
// through nearer ones as dashes of haze). Down each column, once the red
// shows, nothing green may.
TEST_F(ShoreFrame, TheHorizonsNearerHillsHideTheFartherOnesAlongItsDrawingOrder) {
  const float crest = 170, height = 10;
  auto hill = [](float r, float centre, float halfWidth, float top) {
    float u = (r - centre) / halfWidth;
    return u * u < 1 ? top * (1 - u * u) : 0.0f;
  };
  struct Heading {
    const char* name;
    float angle;  // freeCamHA: 0 looks along +z, -pi/2 along +x
  } headings[] = {{"along the rows", 0}, {"along the columns", -1.5708f}, {"along both", -0.8f}};
  startFlat(1);
  shape([&](int x, int z, float& ground, float&, uint32_t& colour, uint32_t&) {
    float dx = float(x - 256), dz = float(std::min(std::abs(z - 100), HMAP_SIZE - std::abs(z - 100)));
    float r = std::sqrt(dx * dx + dz * dz);
    ground = FLAT_GROUND + hill(r, crest, 20, 20) + hill(r, 235, 30, 70);
    colour = r <= crest ? 0xFFC03020 : 0xFF40C040;
  });
  auto redness = [](uint32_t c) { return int(channel(c, 16)) - int(channel(c, 8)); };
  for (const Heading& h : headings) {
    SCOPED_TRACE(h.name);
    set_camera_pos(make_vec4(256, FLAT_GROUND + height, 100, 1));
    freeCamHA = h.angle;
    freeCamVA = 0.1f;
    cam_zoom = cam_zoom_prev = 3;
    HeightmapRenderer::reset();
    renderFrame([] { render_world(0.02f); });
    std::vector<uint32_t> image = readTarget(scene_color_tex);
    ASSERT_EQ(image.size(), size_t(FRAME_W * FRAME_H));
    savePng((std::string("hill_rings_") + std::to_string(&h - headings) + ".png").c_str(), image, FRAME_W, FRAME_H);
    int behind = 0, through = 0;
    for (int x = 0; x < FRAME_W; x++) {
      bool nearSeen = false;
      for (int y = 0; y < FRAME_H; y++) {
        uint32_t c = image[size_t(y * FRAME_W + x)];
        bool green = redness(c) < -16;
        nearSeen = nearSeen || redness(c) > 16;
        behind += green && !nearSeen;
        if (green && nearSeen && ++through <= 3)
          ADD_FAILURE() << "pixel " << x << ", " << y << " below the red shows " << std::hex << c;
      }
    }
    EXPECT_GT(behind, 1000) << "green pixels over the nearer ring";
    EXPECT_EQ(through, 0) << "green pixels under it";
  }
  stopFlat();
}

}  // namespace
