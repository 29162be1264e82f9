#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "d3d_device.h"
#include "d3d_render.h"
#include "d3d_shaders.h"
#include "instRecords.h"
#include "pcloudRender_fixture.h"
#include "sceneView.h"

namespace {

constexpr int VARIANTS_W = 192, VARIANTS_H = 128;
constexpr uint32_t EMPTY = 0xFF4080C0;
// Light depth of the shadow variant: 0.25 + z / 16, read back as grey.
constexpr float DEPTH_COL[4] = {0, 0, 1.0f / 16, 0.25f};

struct Pass {
  Shader* shader;
  Texture* target;
  PCloudClass* cls;
  Texture* brushes;  // none for LOW_MODE, which must not need the atlas
  bool geometry;     // neither SHADOW nor LOW_MODE: the colour is the third target
  Matrix44 glob;
  bool fog;
};
Pass pass;

// The scene's sky constants (c30 to c43): the sun overhead with its radius's
// cosine, a clear day's ten sky vectors and the two horizon colours, white,
// and the light from the sun.
constexpr float SKY_CONSTS[14][4] = {
    {0, 1, 0, 0.9396926f},
    {1, 1, 1, 0}, {0, 0, 0, 0}, {0.45f, 0.15f, 0.06f, 0}, {0, 0, 0, 0}, {1, 0, 0, 0},
    {0.35f, 0, 0, 0}, {1, 0, 0, 0}, {3, 6, 15, 0}, {2, 0, 0, 0}, {2, 0, 0, 0},
    {1, 1, 1, 0}, {1, 1, 1, 0},
    {0, 1, 0, 0},
};

void draw_pass() {
  if (pass.geometry) {
    bind_geometry_colour(pass.target, EMPTY);
  } else {
    set_render_target(pass.target, 0, true);
    clear_view(EMPTY);
  }
  set_zenable(true);
  set_zwrite(true);
  set_cull_mode(0);
  set_shader(pass.shader);
  set_vs_consts(0, reinterpret_cast<const float*>(&pass.glob), 4);
  set_vs_consts(4, reinterpret_cast<const float*>(&cur_view_itm), 4);
  const float params[4] = {pass.fog ? 1.0f : 0.0f, 1.0f / float(brush_tex_cells), 0, 0};
  set_vs_consts(8, params, 1);
  set_vs_consts(9, DEPTH_COL, 1);
  set_vs_consts(30, SKY_CONSTS[0], 14);
  set_texture(7, pass.brushes);
  set_ibuf(quad_ibuf);
  pass.cls->render(true);
  set_instancing(0);
  unbind_geometry_targets();
}

// A camera at (0, 0, -14) looking along +z.
void set_camera() {
  cur_view_itm = Matrix44();
  cur_view_itm.r[3] = make_vec4(0, 0, -14, 1);
  Matrix44 view;
  view.r[3] = make_vec4(0, 0, 14, 1);
  float ys = 1 / tanf(0.5f), xs = ys * VARIANTS_H / VARIANTS_W, q = 200.0f / (200 - 0.5f);
  Matrix44 proj(make_vec4(xs, 0, 0, 0), make_vec4(0, ys, 0, 0), make_vec4(0, 0, q, 1), make_vec4(0, 0, -q * 0.5f, 0));
  pass.glob = view * proj;
}

PCloudLod* lod_at(PCloudModel* m, float x, float y, float z) {
  return m->getLod(calc_lod_scale_from_point(make_vec4(x, y, z, 1)));
}

template <class Rec>
void queue(PCloudLod* lod, const Rec& rec) {
  for (PCloudInstancer* i : lod->instancers) memcpy(i->instances.alloc(sizeof rec), &rec, sizeof rec);
}

// A world point that must be drawn (tint 'r' or 'b': that channel dominates)
// or, with tint 'e', left empty.
struct Probe {
  float x, y, z;
  char tint;
};

struct Variant {
  const char* defines;
  bool spline;
  bool shadow;
};

// Two placeholder cubes at different depths, front faces at z = 1 and z = 7.
void queue_cubes(PCloudModel* cube) {
  queue(lod_at(cube, -3, 0, 2), PCloudRigidInstance{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {-3, 0, 2}, 0xFFFFFFFF});
  queue(lod_at(cube, 3, 0, 8), PCloudRigidInstance{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {3, 0, 8}, 0xFFFFFFFF});
}
const Probe CUBE_PROBES[] = {{-3, 0, 1, 0}, {3, 0, 7, 0}, {0, 0, 2, 'e'}, {-3, 3, 2, 'e'}};

// A straight stick of points along the model's z, facing the model's x,
// bent over an arch from (-4, -2, 0) to (4, -2, 0) whose top is (0, 1, 0),
// tinted red at the start and blue at the end.
PointCloud* make_stick() {
  std::vector<TestPoint> pts;
  for (int i = 0; i <= 40; i++) pts.push_back({0, 0, float(i) / 40, 0.8f, 0xFF7F7F, 0xFFFFFFFF});
  return make_test_cloud(pts);
}
void queue_arch(PCloudModel* stick) {
  PCloudSplineInstance rec = {{-4, -2, 0}, {4, -2, 0}, {8, 12, 0, 1}, {8, -12, 0, 1},
                              0xFF7FFF7F, 0xFF7FFF7F, 0xFFFF0000, 0xFF0000FF};
  queue(lod_at(stick, 0, 1, 0), rec);
}
// The curve at s = 0.1 and 0.9 lies at (-3.2, -0.92) and (3.2, -0.92); the
// chord's middle is far from it.
const Probe ARCH_PROBES[] = {{0, 1, 0, 0}, {-3.2f, -0.92f, 0, 'r'}, {3.2f, -0.92f, 0, 'b'}, {0, -2, 0, 'e'}};

Frame render_pass(const char* defines, PCloudClass& cls) {
  pass.shader = create_shader("uberPCloud.sh", defines);
  if (!pass.shader) return {};
  pass.target = create_screen_render_target();
  pass.cls = &cls;
  const char* more = defines + strlen(defines) + 4;
  pass.brushes = strstr(more, "LOW_MODE") ? nullptr : brush_tex;
  pass.geometry = !*more;
  scene_calls.onRender = draw_pass;
  Frame f;
  if (render_after_gpu_idle()) f = read_frame(pass.target, VARIANTS_W, VARIANTS_H);
  release_texture(pass.target);
  destroy_shader(pass.shader);
  return f;
}

// Every probe against the frame: near a drawn probe (2 pixels around) some
// pixel is covered; in the shadow variant every covered one is grey and the
// nearest is at the probe's light depth (a cube's back face shows through the
// brush cut-outs of its front), otherwise the probe's tint dominates.
void check_probes(const Frame& f, const Variant& v, const Probe* probes, int n) {
  for (int k = 0; k < n; k++) {
    const Probe& p = probes[k];
    int cx, cy;
    project(pass.glob, VARIANTS_W, VARIANTS_H, make_vec4(p.x, p.y, p.z, 1), cx, cy);
    SCOPED_TRACE(testing::Message() << "probe " << k << " at pixel " << cx << "," << cy);
    int covered = f.covered(cx - 2, cy - 2, cx + 2, cy + 2, EMPTY);
    if (p.tint == 'e') {
      EXPECT_EQ(covered, 0);
      continue;
    }
    EXPECT_GT(covered, 0);
    int nearest = 255;
    for (int y = cy - 2; y <= cy + 2; y++)
      for (int x = cx - 2; x <= cx + 2; x++) {
        uint32_t c = f.at(x, y);
        if (c == EMPTY) continue;
        if (v.shadow) {
          nearest = std::min(nearest, red(c));
          EXPECT_EQ(red(c), green(c)) << std::hex << c;
          EXPECT_EQ(red(c), blue(c)) << std::hex << c;
        } else if (p.tint == 'r') {
          EXPECT_GT(red(c), blue(c) + 100) << std::hex << c;
        } else if (p.tint == 'b') {
          EXPECT_GT(blue(c), red(c) + 100) << std::hex << c;
        }
      }
    if (v.shadow) { EXPECT_NEAR(nearest, int(std::lround((DEPTH_COL[2] * p.z + DEPTH_COL[3]) * 255)), 4); }
  }
}

using PCloudVariants = PCloudRenderTest;

// Each shader variant the game compiles draws both kinds of model: the
// rigid cubes and the bent stick land where their records put them, the
// shadow variants write the light-space depth, the low-quality ones the
// same colours as the full ones.
TEST_F(PCloudVariants, EveryVariantDrawsBothKinds) {
  ASSERT_TRUE(resize_d3d(VARIANTS_W, VARIANTS_H, false, true));
  set_camera();
  set_pcloud_quality(0);
  PCloudModel* cube = pcloud_rigid.getModel("no_such_cloud.pcl");
  PointCloud* stickCloud = make_stick();
  PCloudModel* stick = pcloud_spline.addModel("stick", stickCloud);
  for (PCloudClass* cls : {static_cast<PCloudClass*>(&pcloud_rigid), static_cast<PCloudClass*>(&pcloud_spline)}) {
    std::lock_guard lock(cls->mutex);
    cls->buildPendingModels();
  }
  ASSERT_FALSE(stick->lods.empty());

  const Variant variants[] = {
      {"INST_RIGID\0 1\0", false, false},           {"INST_RIGID\0 1\0SHADOW\0 1\0", false, true},
      {"INST_RIGID\0 1\0LOW_MODE\0 1\0", false, false}, {"INST_SPLINE\0 1\0", true, false},
      {"INST_SPLINE\0 1\0SHADOW\0 1\0", true, true}, {"INST_SPLINE\0 1\0LOW_MODE\0 1\0", true, false},
  };
  for (const Variant& v : variants) {
    std::string name = v.defines;
    for (const char* d = v.defines + name.size() + 4; *d; d += strlen(d) + 4) name += std::string("+") + d;
    SCOPED_TRACE(name);
    if (v.spline)
      queue_arch(stick);
    else
      queue_cubes(cube);
    Frame f = render_pass(v.defines, v.spline ? static_cast<PCloudClass&>(pcloud_spline) : pcloud_rigid);
    ASSERT_EQ(f.px.size(), size_t(VARIANTS_W * VARIANTS_H));
    if (v.spline)
      check_probes(f, v, ARCH_PROBES, int(std::size(ARCH_PROBES)));
    else
      check_probes(f, v, CUBE_PROBES, int(std::size(CUBE_PROBES)));
  }
  pcloud_spline.freeModel(stick);
  free_pcloud(stickCloud);
}

// Without the atlas a low-quality splat is the disc inside its square: about
// pi / 4 of the box it spans, as wide as high.
TEST_F(PCloudVariants, LowModeSplatsAreDiscs) {
  ASSERT_TRUE(resize_d3d(VARIANTS_W, VARIANTS_H, false, true));
  set_camera();
  set_pcloud_quality(0);
  PointCloud* dot = make_test_cloud({{0, 0, 0, 4, 0x7F7F00, 0xFFFFFFFF}});
  PCloudModel* m = pcloud_rigid.addModel("dot", dot);
  {
    std::lock_guard lock(pcloud_rigid.mutex);
    pcloud_rigid.buildPendingModels();
  }
  ASSERT_FALSE(m->lods.empty());
  queue(m->lods[0], PCloudRigidInstance{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}, 0xFFFFFFFF});
  Frame f = render_pass("INST_RIGID\0 1\0LOW_MODE\0 1\0", pcloud_rigid);
  ASSERT_EQ(f.px.size(), size_t(VARIANTS_W * VARIANTS_H));
  int x0 = VARIANTS_W, y0 = VARIANTS_H, x1 = -1, y1 = -1;
  for (int y = 0; y < VARIANTS_H; y++)
    for (int x = 0; x < VARIANTS_W; x++)
      if (f.at(x, y) != EMPTY) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  ASSERT_GE(x1 - x0, 20);
  EXPECT_NEAR(x1 - x0, y1 - y0, 2);
  double box = double(x1 - x0 + 1) * (y1 - y0 + 1);
  EXPECT_NEAR(f.covered(x0, y0, x1, y1, EMPTY) / box, 3.14159 / 4, 0.05);
  pcloud_rigid.freeModel(m);
  free_pcloud(dot);
}

// At low quality a splat takes the land's haze at its place: by the land's
// reach it has faded into the sky as the land under it has, whatever its own
// colour, so nothing stands out past the land's edge; near by it keeps its
// colour, and with the fog off it keeps it everywhere.
TEST_F(PCloudVariants, LowModeSplatsFadeIntoTheHazeByTheLandsReach) {
  ASSERT_TRUE(resize_d3d(VARIANTS_W, VARIANTS_H, false, true));
  set_camera();
  set_pcloud_quality(0);
  PointCloud* dot = make_test_cloud({{0, 0, 0, 8, 0x7F7F00, 0xFFFFFFFF}});
  PCloudModel* m = pcloud_rigid.addModel("dot", dot);
  {
    std::lock_guard lock(pcloud_rigid.mutex);
    pcloud_rigid.buildPendingModels();
  }
  ASSERT_FALSE(m->lods.empty());
  struct Case {
    const char* what;
    bool fog;
    float z;  // the camera stands at z -14; the dots at x -10 (red) and 10 (blue)
    bool sameColour;
  } cases[] = {
      {"near by", true, 6, false},
      {"at the land's reach", true, 112, true},
      {"at the land's reach without fog", false, 112, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (float x : {-10.0f, 10.0f})
      queue(m->lods[0], PCloudRigidInstance{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {x, 0, c.z}, x < 0 ? 0xFFFF0000 : 0xFF0000FF});
    pass.fog = c.fog;
    Frame f = render_pass("INST_RIGID\0 1\0LOW_MODE\0 1\0", pcloud_rigid);
    pass.fog = false;
    ASSERT_EQ(f.px.size(), size_t(VARIANTS_W * VARIANTS_H));
    int rx, ry, bx, by;
    project(pass.glob, VARIANTS_W, VARIANTS_H, make_vec4(-10, 0, c.z, 1), rx, ry);
    project(pass.glob, VARIANTS_W, VARIANTS_H, make_vec4(10, 0, c.z, 1), bx, by);
    uint32_t r = f.at(rx, ry), b = f.at(bx, by);
    ASSERT_NE(r, EMPTY);
    ASSERT_NE(b, EMPTY);
    if (c.sameColour) {
      EXPECT_NEAR(red(r), red(b), 3) << std::hex << r << " " << b;
      EXPECT_NEAR(blue(r), blue(b), 3) << std::hex << r << " " << b;
    } else {
      EXPECT_GT(red(r), blue(r) + 60) << std::hex << r;
      EXPECT_GT(blue(b), red(b) + 60) << std::hex << b;
    }
  }
  pcloud_rigid.freeModel(m);
  free_pcloud(dot);
}

}  // namespace
