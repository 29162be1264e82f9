#include <physfs.h>

#include <cmath>
#include <filesystem>

#include "d3d_device.h"
#include "d3d_render.h"
#include "d3d_shaders.h"
#include "imageFiles.h"
#include "instRecords.h"
#include "pcloudRender_fixture.h"
#include "sceneView.h"

namespace {

constexpr int SW = 256, SH = 192;
constexpr uint32_t SKY = PCloudTestScene::SKY;

PCloudTestScene& scene = pcloud_test_scene;

void queue(PCloudLod* lod, float x, float y, float z) {
  PCloudRigidInstance rec = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {x, y, z}, 0xFFFFFFFF};
  for (PCloudInstancer* i : lod->instancers) memcpy(i->instances.alloc(sizeof rec), &rec, sizeof rec);
}

void project(__m128 p, int& px, int& py) { project(scene.glob, SW, SH, p, px, py); }

using PCloudScene = PCloudRenderTest;

// The sample tree near (full detail) and far (a reduced level) beside the
// placeholder cube, through the shader of the sample data.
TEST_F(PCloudScene, TreeNearAndFarBesideTheCube) {
  ASSERT_TRUE(resize_d3d(SW, SH, false, true));
  scene.shader = create_shader("uberPCloud.sh", "INST_RIGID\0 1\0");
  ASSERT_NE(scene.shader, nullptr);
  scene.target = create_screen_render_target();
  PCloudModel* tree = pcloud_rigid.getModel("trees/sample_tree.pcl");
  PCloudModel* cube = pcloud_rigid.getModel("no_such_cloud.pcl");
  ASSERT_NE(tree->cloud, pcloud_rigid.placeholder);
  ASSERT_EQ(cube->cloud, pcloud_rigid.placeholder);
  {
    std::lock_guard lock(pcloud_rigid.mutex);
    pcloud_rigid.buildPendingModels();
  }

  look_from(3, -14, SW, SH);
  set_pcloud_quality(0);

  const __m128 nearPos = make_vec4(-3, 0, 0, 1), farPos = make_vec4(7, 0, 45, 1), cubePos = make_vec4(3, 2, 0, 1);
  PCloudLod* nearLod = tree->getLod(calc_lod_scale_from_point(nearPos));
  PCloudLod* farLod = tree->getLod(calc_lod_scale_from_point(farPos));
  EXPECT_EQ(nearLod, tree->lods[0]);
  EXPECT_NE(farLod, nearLod);
  queue(nearLod, -3, 0, 0);
  queue(farLod, 7, 0, 45);
  queue(cube->getLod(calc_lod_scale_from_point(cubePos)), 3, 2, 0);

  scene_calls.onRender = draw_pcloud_test_scene;
  ASSERT_TRUE(render_after_gpu_idle());
  Frame f = read_frame(scene.target, SW, SH);
  ASSERT_EQ(f.px.size(), size_t(SW * SH));
  save_test_frame(f, "pcloud_scene.png");

  // The cube's front face (z = -1): blue 0, red growing with x; its left
  // face (x = -1): red 0.
  int fx, fy, lx, ly, rx, ry;
  project(make_vec4(3, 2, -1.2f, 1), fx, fy);
  project(make_vec4(2.5f, 2, -1.2f, 1), lx, ly);
  project(make_vec4(3.5f, 2, -1.2f, 1), rx, ry);
  uint32_t front = f.at(fx, fy);
  EXPECT_LT(blue(front), 40) << std::hex << front;
  EXPECT_NEAR(red(front), 128, 40) << std::hex << front;
  EXPECT_NEAR(green(front), 128, 40) << std::hex << front;
  EXPECT_LT(red(f.at(lx, ly)) + 40, red(f.at(rx, ry)));
  int sx, sy;
  project(make_vec4(2, 2, 0, 1), sx, sy);  // the left face, seen from the camera's side
  EXPECT_LT(red(f.at(sx + 1, sy)), 40) << std::hex << f.at(sx + 1, sy);

  // The near tree covers much of its box, with green leaves; the far one is
  // small but drawn.
  int x0, y0, x1, y1;
  project(make_vec4(-5, 6, 0, 1), x0, y0);
  project(make_vec4(-1, 0, 0, 1), x1, y1);
  int nearArea = (x1 - x0 + 1) * (y1 - y0 + 1), nearCover = f.covered(x0, y0, x1, y1, SKY);
  EXPECT_GT(nearCover, nearArea / 4);
  project(make_vec4(-3, 4.6f, -1, 1), sx, sy);
  uint32_t leaf = f.at(sx, sy);
  EXPECT_GT(green(leaf), red(leaf)) << std::hex << leaf;
  EXPECT_GT(green(leaf), blue(leaf)) << std::hex << leaf;
  project(make_vec4(5, 7, 45, 1), x0, y0);
  project(make_vec4(9, 0, 45, 1), x1, y1);
  int farCover = f.covered(x0, y0, x1, y1, SKY);
  EXPECT_GT(farCover, 10);
  EXPECT_LT(farCover, nearCover / 4);
  // Nothing is left queued.
  for (PCloudInstancer* i : nearLod->instancers) EXPECT_EQ(i->instances.first, nullptr);

  release_texture(scene.target);
  destroy_shader(scene.shader);
}

}  // namespace
