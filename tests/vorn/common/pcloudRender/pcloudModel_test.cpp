/*
 * Tests how renderers turn point clouds into drawable models: splitting into chunks and LODs,
 * packing vertices, falling back to a placeholder cube and choosing a level by distance. addModel
 * or getModel queues a model, buildPendingModels builds it under the renderer's mutex, freeModel
 * gives up a reference, and sweepReleasedModels removes released models. The order matters, since
 * a queued model has no LODs until it is built.
 */
#include <cmath>

#include "misc/qy_random.h"
#include "pcloudRender_fixture.h"
#include "sceneView.h"

namespace {

using PCloudModels = PCloudRenderTest;

// Builds what is pending, as the next frame would.
void build_pending() {
  std::lock_guard lock(pcloud_rigid.mutex);
  pcloud_rigid.buildPendingModels();
}

// A chunk holds at most 16375 points, so 40000 becomes 16375 + 16375 + 7250. At four vertices a
// point a full chunk has 65500 vertices, within reach of 16-bit indices. A single point can't be
// reduced further, so it gets one LOD.
TEST_F(PCloudModels, LodZeroSplitsIntoChunks) {
  struct Case {
    int points;
    std::vector<int> chunks;
  };
  const Case cases[] = {{40000, {16375, 16375, 7250}}, {1, {1}}};
  for (const Case& k : cases) {
    PointCloud* c = make_spread_cloud(k.points);
    PCloudModel* m = pcloud_rigid.addModel("spread", c);
    build_pending();
    ASSERT_FALSE(m->lods.empty());
    std::vector<int> got;
    for (PCloudInstancer* i : m->lods[0]->instancers) got.push_back(i->numPoints);
    EXPECT_EQ(got, k.chunks) << k.points;
    EXPECT_EQ(m->lods.size() == 1, k.points == 1) << k.points;
    pcloud_rigid.freeModel(m);
    pcloud_rigid.sweepReleasedModels();
    free_pcloud(c);
  }
}

// The level is the whole part of -log1.5(baseSize * x), held between 0 and the last LOD. Each
// level thus covers a size ratio of 1.5: 0.1 gives 5.68, so level 5, or level 2 when there are
// three. Without LODs the result is null.
TEST_F(PCloudModels, LodChoiceFollowsTheDistance) {
  PointCloud* c = make_spread_cloud(1);
  PCloudModel m("lods", c);
  EXPECT_EQ(m.getLod(1), nullptr);
  m.baseSize = 0.5f;
  for (int i = 0; i < 8; i++) m.lods.push(new PCloudLod);
  struct Case {
    float sizeTimesX;
    int lods, expect;
  };
  const Case cases[] = {
      {1, 8, 0}, {4, 8, 0},       // at or above 1: the full cloud
      {0.5f, 8, 1},               // -log1.5(0.5) = 1.71
      {0.1f, 8, 5},               // 5.68
      {0.1f, 3, 2},               // past the coarsest: the last
      {0, 8, 7},                  // infinitely far
  };
  for (const Case& k : cases) {
    m.deleteLods();
    for (int i = 0; i < k.lods; i++) m.lods.push(new PCloudLod);
    EXPECT_EQ(m.getLod(k.sizeTimesX / m.baseSize), m.lods[k.expect]) << k.sizeTimesX << " " << k.lods;
  }
  free_pcloud(c);
}

// FNV-1a of the model's name: the seed of its own draws.
uint64_t name_seed(const char* name) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (const char* c = name; *c; c++) h = (h ^ uint8_t(*c)) * 0x100000001b3ull;
  return h;
}

// Every word of a point's vertices, against a copy of the generator; the
// points' draws come from the model's own state, never the shared one.
TEST_F(PCloudModels, VertexWordsOfAKnownSeed) {
  PointCloud* c = make_test_cloud({{0, 0, 0, 1, 0x7F7FFF, 0x11223344}, {0, 0, 5, 2, 0xFF7F7F, 0x55667788}});
  int b = c->addChannel(CH_brsh, 1), gs = c->addChannel(CH_glos, 1), gw = c->addChannel(CH_glow, 1);
  int t = c->addChannel(CH_thik, 4);
  c->updateCommonChannelOffsets();
  c->rec(0)[b] = 3, c->rec(0)[gs] = 200, c->rec(0)[gw] = 9;
  c->rec(1)[b] = 1, c->rec(1)[gs] = 0, c->rec(1)[gw] = 255;
  c->writeF(0, t, 0.25f);  // less than size / 2: moves 0.25
  c->writeF(1, t, 7.0f);   // more: moves size / 2 = 1
  game_rnd_seed = 777;
  uint64_t copy = name_seed("words");
  PCloudModel* m = pcloud_rigid.addModel("words", c);
  build_pending();
  ASSERT_GE(m->lods.size(), 2);  // two far points stay two until the merge radius reaches them
  std::vector<PCloudVertex> v = chunk_vertices(m->lods[0]->instancers[0]);
  ASSERT_EQ(v.size(), 8u);
  const int cells = brush_tex_cells;  // 4 sample brushes
  ASSERT_EQ(cells, 4);
  uint32_t r0 = RndGen::next32(copy), r1 = RndGen::next32(copy);
  for (int k = 0; k < 4; k++) {
    // The four vertices of a point share its normal; the top byte tells the corners apart as 0,
    // 85, 170 and 255.
    EXPECT_EQ(v[k].normal, 0x7F7FFFu | uint32_t(k * 85) << 24);
    // The colour's own top byte (0x11 here) is dropped and replaced by bits 8 to 15 of the point's
    // draw.
    EXPECT_EQ(v[k].color, 0x223344u | ((r0 >> 8) & 0xFF) << 24);
    // The brush becomes a position in 256ths: with four cells, brush 3 gives 192 and brush 1 gives
    // 64. The glos and glow bytes follow below it, and the lowest byte is 0.
    EXPECT_EQ(v[k].extra, uint32_t(3 * 256 / cells) << 24 | 200u << 16 | 9u << 8);
    EXPECT_EQ(v[k].size, 1.0f);
    EXPECT_EQ(v[4 + k].normal, 0xFF7F7Fu | uint32_t(k * 85) << 24);
    EXPECT_EQ(v[4 + k].color, 0x667788u | ((r1 >> 8) & 0xFF) << 24);
    EXPECT_EQ(v[4 + k].extra, uint32_t(1 * 256 / cells) << 24 | 255u << 8);
  }
  // Moved against the unit normal: (-1/255-ish, -1/255-ish, 1) normalised.
  float n = 127.0f / 255 * 2 - 1, len = sqrtf(2 * n * n + 1);
  EXPECT_FLOAT_EQ(v[0].z, 0 - 0.25f * 1 / len);
  EXPECT_FLOAT_EQ(v[4].x, 0 - 1.0f * 1 / len);
  EXPECT_FLOAT_EQ(v[4].z, 5 - 1.0f * n / len);
  // One draw per point of every LOD; the reduction to one point drew nothing.
  EXPECT_EQ(game_rnd_seed.load(), 777u);
  pcloud_rigid.freeModel(m);
  free_pcloud(c);
}

TEST_F(PCloudModels, SplineModelsScaleTheirLength) {
  PointCloud* c = make_test_cloud({{0, 0, 4, 1, 0x7F7F7F}, {0, 0, 40, 1, 0x7F7F7F}});
  c->nodes.resize(1);
  PointCloud::FloatParam& p = c->nodes[0].floatParams.push();
  p.name = "length";
  p.value = 8;
  PCloudModel* m = pcloud_spline.addModel("bent", c);
  {
    std::lock_guard lock(pcloud_spline.mutex);
    pcloud_spline.buildPendingModels();
  }
  // Spline models divide z by the root's length parameter: 4 / 8 = 0.5 and 40 / 8 = 5. The sphere
  // still comes from the original points: (4 + 40) / 2 = 22.
  std::vector<PCloudVertex> v = chunk_vertices(m->lods[0]->instancers[0]);
  EXPECT_FLOAT_EQ(v[0].z, 0.5f);
  EXPECT_FLOAT_EQ(v[4].z, 5.0f);
  EXPECT_FLOAT_EQ(getz(m->sphere), 22.0f);  // from the unscaled cloud
  EXPECT_NE(test_log().find("LODs for 'bent'\n"), std::string::npos);
  pcloud_spline.freeModel(m);
  free_pcloud(c);
}

TEST_F(PCloudModels, PlaceholderCube) {
  // Six faces of 8 x 8 points make 384. The index runs through the six faces before moving to the
  // next grid cell, so point 6 is on the -z face again. Grid coordinates are -1 + 2j / 9 with j
  // from 1, which keeps points off the edges. A colour byte is (coordinate + 1) / 2 * 255,
  // rounded: 28.33 to 28, 56.67 to 57.
  PointCloud* p = make_placeholder_pcloud();
  ASSERT_EQ(p->numPoints, 384);
  EXPECT_EQ(p->stride, 24);
  EXPECT_TRUE(p->nodes.empty());
  struct Case {
    int index;
    float x, y, z;
    uint32_t norm, colr;
  };
  const float a = -1 + 2.0f / 9;  // i = j = 1
  const Case cases[] = {
      {0, a, a, -1, 0x7F7F00, 0xFF000000u | 28u << 16 | 28u << 8 | 0},
      {1, a, a, 1, 0x7F7FFF, 0xFF000000u | 28u << 16 | 28u << 8 | 255},
      {5, 1, a, a, 0xFF7F7F, 0xFF000000u | 255u << 16 | 28u << 8 | 28},
      {6, -1 + 4.0f / 9, a, -1, 0x7F7F00, 0xFF000000u | 57u << 16 | 28u << 8 | 0},  // j = 2
  };
  for (const Case& k : cases) {
    EXPECT_FLOAT_EQ(getx(p->position(k.index)), k.x) << k.index;
    EXPECT_FLOAT_EQ(gety(p->position(k.index)), k.y) << k.index;
    EXPECT_FLOAT_EQ(getz(p->position(k.index)), k.z) << k.index;
    EXPECT_EQ(p->readU(k.index, p->normCh), k.norm) << k.index;
    EXPECT_EQ(p->readU(k.index, p->colrCh), k.colr) << k.index;
    EXPECT_FLOAT_EQ(p->sizeOf(k.index), 0.2857143f);
  }
  delete p;
}

TEST_F(PCloudModels, MissingOrUnusableCloudsGetThePlaceholder) {
  EXPECT_EQ(pcloud_rigid.getModel(nullptr), nullptr);
  EXPECT_EQ(pcloud_rigid.getModel(""), nullptr);
  // A failed lookup still yields a model, which shows the placeholder and is kept under that name.
  // The later call finds it ignoring case and adds a reference.
  PCloudModel* missing = pcloud_rigid.getModel("nowhere.pcl");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->cloud, pcloud_rigid.placeholder);
  // Publishing the name later does not change the model.
  PointCloud* real = make_spread_cloud(3);
  set_pcloud("nowhere.pcl", real);
  EXPECT_EQ(pcloud_rigid.getModel("NOWHERE.pcl"), missing);
  EXPECT_EQ(missing->refCount, 2);
  EXPECT_EQ(missing->cloud, pcloud_rigid.placeholder);

  PointCloud noNormals;
  noNormals.name = "flat";
  noNormals.addChannel(CH_posi, 12);
  noNormals.updateCommonChannelOffsets();
  PCloudModel* flat = pcloud_rigid.addModel("flat", &noNormals);
  EXPECT_EQ(flat->cloud, pcloud_rigid.placeholder);
  EXPECT_NE(test_log().find("Point cloud 'flat' is missing channels required for 'rigid' model"), std::string::npos);
  PCloudModel* flatSpline = pcloud_spline.addModel("flat", &noNormals);
  EXPECT_EQ(flatSpline->cloud, pcloud_spline.placeholder);
  EXPECT_NE(test_log().find("required for 'spline' model"), std::string::npos);

  PointCloud* empty = make_test_cloud({});
  empty->name = "empty";
  PCloudModel* none = pcloud_rigid.addModel("empty", empty);
  EXPECT_EQ(none->cloud, pcloud_rigid.placeholder);
  build_pending();  // the cube builds; nothing is fatal
  EXPECT_EQ(none->lods[0]->instancers[0]->numPoints, 384);
  // No model holds these clouds: the models fell back to the placeholder, and the registry keeps
  // its own object for the published name.
  delete real;
  delete empty;
}

// A released model stays until the sweep; a model swept while pending is
// never built; two rebuild requests build twice.
TEST_F(PCloudModels, PendingAndSweepRules) {
  pcloud_rigid.freeModel(nullptr);
  PointCloud* c = make_spread_cloud(4);
  PCloudModel* kept = pcloud_rigid.addModel("kept", c);
  PCloudModel* gone = pcloud_rigid.addModel("gone", c);
  // Releasing leaves the model findable. The sweep then removes it from both the model list and
  // the pending list, where a stale pointer would otherwise be built.
  pcloud_rigid.freeModel(gone);
  EXPECT_EQ(pcloud_rigid.findModel("GONE"), gone);
  pcloud_rigid.sweepReleasedModels();
  EXPECT_EQ(pcloud_rigid.findModel("gone"), nullptr);
  ASSERT_EQ(pcloud_rigid.pending.size(), 1);
  EXPECT_EQ(pcloud_rigid.pending[0], kept);
  clear_test_log();
  build_pending();
  rebuild_pcloud_models(c);
  rebuild_pcloud_models(c);
  // Requests aren't merged, so the model is pending twice. With the first build that makes the
  // three log entries counted below.
  EXPECT_EQ(pcloud_rigid.pending.size(), 2);
  build_pending();
  std::string log = test_log();
  int builds = 0;
  for (size_t at = 0; (at = log.find("LODs for 'kept'", at)) != std::string::npos; at++) builds++;
  EXPECT_EQ(builds, 3);
  pcloud_rigid.freeModel(kept);
  pcloud_rigid.sweepReleasedModels();
  EXPECT_TRUE(pcloud_rigid.models.empty());
  free_pcloud(c);
}

TEST_F(PCloudModels, QuadIndicesAndLodScale) {
  auto* p = static_cast<const uint16_t*>(lock_ibuf(quad_ibuf, 0, 0));
  ASSERT_NE(p, nullptr);
  // Quad q uses vertices 4q to 4q + 3 in the order 0, 1, 2, 1, 3, 2. The last of the 16384 quads
  // starts at 65532, so its highest index, 65535, just fits 16 bits. Entry 4 of quad 7 is 4 * 7 +
  // 3 = 31.
  const uint16_t last[6] = {65532, 65533, 65534, 65533, 65535, 65534};
  EXPECT_EQ(memcmp(p + 6 * 16383, last, sizeof last), 0);
  EXPECT_EQ(p[6 * 7 + 4], 31);
  unlock_ibuf(quad_ibuf);
  EXPECT_EQ(quad_ibuf->size, 98304 * 2);

  set_pcloud_quality(0);
  EXPECT_FLOAT_EQ(inst_lod_params.lodScale, 88.46667f);
  set_pcloud_quality(1);
  EXPECT_FLOAT_EQ(inst_lod_params.shadowLodScale, 176.93333f);
  EXPECT_EQ(pcloud_quality, 1.0f);
  cur_view_itm = Matrix44();
  cur_view_itm.r[3] = make_vec4(10, 2, 10, 1);
  // The scale is divided by the distance to the viewer, which is never taken below 0.01, so a
  // point at the eye gives a finite result.
  EXPECT_FLOAT_EQ(calc_lod_scale_from_point(make_vec4(10, 2, 10, 1)), 176.93333f / 0.01f);
  // 500 units east on the torus is 12 units west.
  EXPECT_FLOAT_EQ(calc_lod_scale_from_point(make_vec4(510, 2, 10, 1)), 176.93333f / 12);
  // A shadow scale that differs from the normal one shows which is used: five units above the eye,
  // 50 / 5 = 10.
  inst_lod_params.shadowLodScale = 50;
  InstRender::renderShadow = true;
  EXPECT_FLOAT_EQ(calc_lod_scale_from_point(make_vec4(10, 7, 10, 1)), 10.0f);
  InstRender::renderShadow = false;
  set_pcloud_quality(0);
}

}  // namespace
