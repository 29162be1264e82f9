// A tree-like object built natively (a painted trunk and a grown blob),
// exported through a per-point function and drawn by the point-cloud
// renderer; the frame is left in build/test-output/voxel_object.png.
#include <physfs.h>

#include <cstring>
#include <filesystem>

#include "d3d_device.h"
#include "d3d_render.h"
#include "d3d_shaders.h"
#include "imageFiles.h"
#include "instRecords.h"
#include "pcloudRender_fixture.h"
#include "pointCloudGenPoint.h"
#include "sceneView.h"
#include "testScript.h"
#include "voxelGrowth.h"

// The linked generator code needs this function; the test has no use for progress reports.
void show_progress(const char*, float) {}

namespace {

constexpr int SW = 256, SH = 192;
constexpr uint32_t SKY = PCloudTestScene::SKY;
PCloudTestScene& scene = pcloud_test_scene;

// Trunk points (c0 = 1) brown, the rest green.
void colour_by_c0(ZellClosure*, ZellNativeInst* inst) {
  auto* r = static_cast<PointCloudGenPoint*>(inst->native.get());
  r->colr = r->c0 > 0.5f ? _mm_setr_ps(0.45f, 0.25f, 0.1f, 1) : _mm_setr_ps(0.15f, 0.7f, 0.15f, 1);
  // Drops the reference to the point that this call was handed.
  inst->delRef();
}

using VoxelObjectRender = PCloudRenderTest;

// The steps depend on each other: the volume must be fully grown before it is exported, and the
// model built before its LOD can be given instances and drawn. World positions in the pixel checks
// are those passed to VoxelGrowth.
TEST_F(VoxelObjectRender, PaintedTrunkAndGrownBlob) {
  VoxelGrowth g(0.05f);
  g.addCapsule(_mm_setr_ps(0, 0, 0, 1), _mm_setr_ps(0, 1.6f, 0, 1), 0.2f, nullptr);
  TestScript s;
  ZellTable* trunk = s.table();
  TestScript::put(trunk, "c0", 1.0f);
  g.paintAll(trunk);
  ZellTable* blob = s.table();
  // Lets the sphere of radius 0.5 grow by 0.3, which gives the radius of 0.8 that the pixel checks
  // count on.
  TestScript::put(blob, "gdist", 0.3f);
  g.addSphere(_mm_setr_ps(0, 2, 0, 1), 0.5f, blob);
  // The first call must report unfinished growth; after the second no growing distance may be
  // left.
  EXPECT_FALSE(g.grow(0.1f, 0.5f));
  g.grow(1, 0.5f);
  EXPECT_EQ(g.maxGdist(), 0);
  ZellTable* params = s.table();
  TestScript::put(params, "func", s.closure(reinterpret_cast<void*>(&colour_by_c0), RST_VOID, {s.instanceOf("PCGPoint")}));
  g.setPCloud("generated/voxel_object", params);

  ASSERT_TRUE(resize_d3d(SW, SH, false, true));
  // The space before the 1 matters: "\01" would be read as one octal escape, not as a terminator
  // and a digit.
  scene.shader = create_shader("uberPCloud.sh", "INST_RIGID\0 1\0");
  ASSERT_NE(scene.shader, nullptr);
  scene.target = create_screen_render_target();
  PCloudModel* model = pcloud_rigid.getModel("generated/voxel_object");
  ASSERT_NE(model->cloud, pcloud_rigid.placeholder);
  {
    std::lock_guard lock(pcloud_rigid.mutex);
    pcloud_rigid.buildPendingModels();
  }
  look_from(1.4f, -5, SW, SH);
  set_pcloud_quality(0);
  PCloudLod* lod = model->getLod(calc_lod_scale_from_point(make_vec4(0, 1, 0, 1)));
  // An identity rotation with no offset leaves the object where it was generated.
  PCloudRigidInstance rec = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}, 0xFFFFFFFF};
  // Each instancer of the LOD needs its own copy of the record, since each has its own instance
  // buffer.
  for (PCloudInstancer* i : lod->instancers) memcpy(i->instances.alloc(sizeof rec), &rec, sizeof rec);

  scene_calls.onRender = draw_pcloud_test_scene;
  ASSERT_TRUE(render_after_gpu_idle());
  Frame f = read_frame(scene.target, SW, SH);
  ASSERT_EQ(f.px.size(), size_t(SW * SH));
  save_test_frame(f, "voxel_object.png");

  // The trunk covers most of its box in brown; the blob, grown to a radius
  // of about 0.8, covers most of its box in green.
  int x0, y0, x1, y1;
  // The box lies within the trunk's radius of 0.2 and ends at y = 1.2, where the blob begins (2 -
  // 0.8). The upper left corner is projected first, because covered takes the smaller pixel
  // coordinates first.
  project(scene.glob, SW, SH, make_vec4(-0.15f, 1.2f, 0, 1), x0, y0);
  project(scene.glob, SW, SH, make_vec4(0.15f, 0.2f, 0, 1), x1, y1);
  EXPECT_GT(f.covered(x0, y0, x1, y1, SKY), (x1 - x0 + 1) * (y1 - y0 + 1) * 3 / 4);
  int tx, ty;
  // On the trunk's surface towards the camera: z is minus its radius.
  project(scene.glob, SW, SH, make_vec4(0, 0.7f, -0.2f, 1), tx, ty);
  uint32_t bark = f.at(tx, ty);
  EXPECT_GT(red(bark), blue(bark) + 30) << std::hex << bark;
  EXPECT_GT(red(bark), green(bark)) << std::hex << bark;
  // The corners lie 0.55 * sqrt(2), about 0.78, from the blob's centre, just inside the radius of
  // 0.8, so the whole box is within its outline. Without the growth to 0.8 much of it would show
  // sky.
  project(scene.glob, SW, SH, make_vec4(-0.55f, 2.55f, 0, 1), x0, y0);
  project(scene.glob, SW, SH, make_vec4(0.55f, 1.45f, 0, 1), x1, y1);
  EXPECT_GT(f.covered(x0, y0, x1, y1, SKY), (x1 - x0 + 1) * (y1 - y0 + 1) * 3 / 4);
  project(scene.glob, SW, SH, make_vec4(0, 2, -0.8f, 1), tx, ty);
  uint32_t leaf = f.at(tx, ty);
  EXPECT_GT(green(leaf), red(leaf) + 30) << std::hex << leaf;
  // Outside the object: sky.
  project(scene.glob, SW, SH, make_vec4(1.5f, 0.5f, 0, 1), tx, ty);
  EXPECT_EQ(f.at(tx, ty), SKY);

  release_texture(scene.target);
  destroy_shader(scene.shader);
}

}  // namespace
