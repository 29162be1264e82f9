// Exporting the voxel shape as point clouds, and voxelize_sdf's samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "misc/qy_log.h"
#include "misc/qy_random.h"
#include "pcloud.h"
#include "pointCloudGenPoint.h"
#include "sdfPrimitives.h"
#include "sdfVec.h"
#include "testScript.h"
#include "viewerPcloudNames.h"
#include "voxelizeSdf.h"

namespace {

// Returns the first cloud of that name, or null when none has it. The lock covers only the search:
// the caller goes on using the pointer after the mutex is free, which holds here because one
// thread exports and reads.
PointCloud* registered(const char* name) {
  std::lock_guard lock(pcloud_registry_mutex);
  for (PointCloud* c : pcloud_registry)
    if (strcmp(c->name.ptr(), name) == 0) return c;
  return nullptr;
}

// The tests' records are 31 or 25 bytes long with the position at their start, so the floats of
// later records are mostly unaligned. Copying the 12 bytes avoids reading through a misaligned
// float pointer.
std::array<float, 3> position_of(const PointCloud& c, int i) {
  std::array<float, 3> p;
  memcpy(p.data(), c.rec(i) + c.posiCh, 12);
  return p;
}

// The log's text from a mark taken with log_mark().
int log_mark() {
  // The mark is an offset rather than a pointer, so it stays usable when the log's buffer moves as
  // it grows.
  std::lock_guard lock(debug_log_mutex);
  return debug_log_text.size();
}
std::string log_since(int mark) {
  std::lock_guard lock(debug_log_mutex);
  return std::string(debug_log_text.data + mark, size_t(debug_log_text.size() - mark));
}

// Three points of voxel size 0.5 with distinct normals.
void three_points(VoxelGrowth& g) {
  // Makes the second normal unit length: 0 + 0.5 + 0.5 = 1.
  const float s = std::sqrt(0.5f);
  float values[6] = {0, 0, 0, 0, 0, 0};
  g.addPoint(v4(0.5f, 0.5f, 0.5f, 0), v4(1, 0, 0, 0), 0, 0, 0, values);
  g.addPoint(v4(0.25f, 0, 1, 0), v4(0, s, s, 0), 4, -2, 1, values);
  g.addPoint(v4(1, 1, 1, 0), v4(0, 0, -1, 0), -3, 0, 0, values);
}

// Values are clamped to 0..1, scaled by 255 and rounded: 0.5 gives 127.5 and so 128, where
// truncation would give 127. A colour packs w, x, y, z from the high byte down, so (1, 0.5, 0, 2)
// becomes FF FF 80 00 with w clamped to 1.
TEST(VoxelExport, PackingRoundsAndClamps) {
  const struct {
    float v;
    int byte;
  } cases[] = {{1.5f, 255}, {-0.2f, 0}, {0.5f, 128}, {1, 255}, {0, 0}, {0.2f, 51}};
  for (const auto& c : cases) EXPECT_EQ(unit_byte(c.v), c.byte) << c.v;
  EXPECT_EQ(pack_colour(v4(1, 0.5f, 0, 2)), 0xFFFF8000u);
  EXPECT_EQ(pack_colour(v4(-1, 127.0f / 255, 1, 1)), 0xFF007FFFu);
}

TEST(VoxelExport, ChannelsAndExactPositionsWithoutReduction) {
  TestScript s;
  ZellTable* params = s.table();
  // Without reduction, record i is point i at its exact position, which the comparisons by index
  // below rely on.
  TestScript::put(params, "reduce", 0.0f);
  TestScript::put(params, "sparsity", 0.25f);
  VoxelGrowth g(0.5f);
  three_points(g);
  g.setPCloud("gen_exact", params);
  PointCloud* c = registered("gen_exact");
  ASSERT_NE(c, nullptr);
  const uint32_t ids[] = {CH_posi, CH_norm, CH_size, CH_colr, CH_glow, CH_glos, CH_brsh, CH_thik};
  const int offsets[] = {0, 12, 16, 20, 24, 25, 26, 27};
  ASSERT_EQ(c->channels.size(), 8);
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(c->channels[i].id, ids[i]);
    EXPECT_EQ(c->channels[i].offset, offsets[i]);
  }
  // The channels are packed without padding: thik starts at byte 27 and takes the last 4 bytes of
  // the record.
  EXPECT_EQ(c->stride, 31);
  EXPECT_EQ(c->nodes.size(), 1);
  EXPECT_EQ(c->getFloat(0, "sparsity", -1), 0.25f);
  ASSERT_EQ(c->numPoints, 3);
  for (int i = 0; i < 3; i++) {
    auto want = lanes(g.worldPosition(g.points[i]));
    EXPECT_EQ(position_of(*c, i), (std::array<float, 3>{want[0], want[1], want[2]}));
    EXPECT_EQ(c->readU(i, c->colrCh), 0xFF7F7F7Fu);
    // 1.25 times the voxel size of 0.5.
    EXPECT_EQ(c->readF(i, c->sizeCh), 0.625f);
    EXPECT_EQ(c->rec(i)[c->glowCh], 0);
    EXPECT_EQ(c->rec(i)[c->glosCh], 0);
  }
  EXPECT_EQ(c->readU(0, c->normCh), 0x80FF8080u);  // (1, 0, 0, 0) as 0.5 + 0.5 v
  // For (0, 0, -1, 0) the z byte is 0.5 - 0.5 = 0, and the zero lanes become 0.5, which rounds to
  // 128 or 0x80.
  EXPECT_EQ(c->readU(2, c->normCh), 0x80808000u);
  std::lock_guard lock(viewer_pcloud_names_mutex);
  EXPECT_STREQ(viewer_pcloud_names.back().ptr(), "gen_exact");
}

TEST(VoxelExport, ReductionMergesByPointSize) {
  VoxelGrowth g(0.1f);
  g.addSphere(v4(0, 0, 0, 1), 1, nullptr);
  int counts[3];
  const float reduces[3] = {0, 1, 4};
  for (int k = 0; k < 3; k++) {
    // A new table each round, so that the round testing the default cannot see a value left by an
    // earlier one.
    TestScript s;
    ZellTable* params = s.table();
    if (k != 1) TestScript::put(params, "reduce", reduces[k]);  // 1 is the default
    g.setPCloud("gen_reduced", params);
    PointCloud* c = registered("gen_reduced");
    ASSERT_NE(c, nullptr);
    // Read at once, because the next round exports under the same name.
    counts[k] = c->numPoints;
    EXPECT_NE(c->thikCh, -1);
  }
  EXPECT_EQ(counts[0], g.numPoints());
  EXPECT_LE(counts[1], counts[0]);
  // Merging at 4 must leave less than a quarter of the points the default leaves, so a reduce
  // value that is ignored fails here.
  EXPECT_LT(counts[2] * 4, counts[1]);
}

// The closure's code is a plain function and can capture nothing, so it reports through these
// globals. A test using it resets calls before exporting.
int calls;
PointCloudGenPoint* last_record;
ZellNativeInst* kept;

// Only the first call sets the colour, glow, gloss, brush and size. Later points show those values
// only if the exporter hands the same record's contents on from call to call. The function owns
// the reference it receives and must release it, unless it keeps the instance.
void colour_first(ZellClosure*, ZellNativeInst* inst) {
  auto* r = static_cast<PointCloudGenPoint*>(inst->native.get());
  last_record = r;
  if (calls++ == 0) {
    r->colr = v4(1, 0, 0.5f, 1);
    r->glow = 1.5f;
    r->glos = 0.5f;
    // Does not fit the one-byte channel: the export keeps the low byte, 7, where clamping would
    // give 255.
    r->brsh = 0x107;
    r->size = 2;
  }
  r->p = v4(100, 100, 100, 1);  // no effect
  r->n = v4(0, 0, 1, 0);        // the normal channel only
  // calls has already been incremented, so this is the second point. Its glow of -0.2 carries over
  // to the third.
  if (calls == 2) {
    r->glow = -0.2f;
    kept = inst;  // the script keeps this one
    return;
  }
  inst->delRef();
}

TEST(VoxelExport, TheFunctionShapesEveryPointAndItsValuesPersist) {
  TestScript s;
  ZellTable* params = s.table();
  TestScript::put(params, "reduce", 0.0f);
  // The parameter must be a PCGPoint instance and the result void for the exporter to call the
  // function. The table takes over the closure's reference, so the test does not release it.
  TestScript::put(params, "func", s.closure(reinterpret_cast<void*>(&colour_first), RST_VOID, {s.instanceOf("PCGPoint")}));
  VoxelGrowth g(0.5f);
  three_points(g);
  calls = 0;
  kept = nullptr;
  g.setPCloud("gen_func", params);
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(is_low_address(last_record));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->native.get(), nullptr);  // emptied: the record is gone
  // Gives back the reference that the second call kept. It must go before s is destroyed, since
  // the instance belongs to that script's VM.
  kept->delRef();
  PointCloud* c = registered("gen_func");
  ASSERT_NE(c, nullptr);
  // 1.5 clamps to 255 for the first point; the second point's -0.2 clamps to 0 and persists for
  // the third.
  const uint8_t glows[] = {255, 0, 0};
  for (int i = 0; i < 3; i++) {
    auto want = lanes(g.worldPosition(g.points[i]));
    EXPECT_EQ(position_of(*c, i), (std::array<float, 3>{want[0], want[1], want[2]}));
    // (1, 0, 0.5, 1) packed as w, x, y, z: FF, FF, 00, 80.
    EXPECT_EQ(c->readU(i, c->colrCh), 0xFFFF0080u);
    EXPECT_EQ(c->readU(i, c->normCh), 0x808080FFu);
    EXPECT_EQ(c->readF(i, c->sizeCh), 2);
    EXPECT_EQ(c->rec(i)[c->glowCh], glows[i]);
    EXPECT_EQ(c->rec(i)[c->glosCh], 128);
    EXPECT_EQ(c->rec(i)[c->brshCh], 7);
  }
}

TEST(VoxelExport, AFunctionOfAnotherTypeIsSkipped) {
  TestScript s;
  ZellTable* params = s.table();
  TestScript::put(params, "reduce", 0.0f);
  ZellClosure* wrong = s.closure(reinterpret_cast<void*>(&colour_first), RST_VOID, {s.instanceOf("VoxelGrowthPoint")});
  // The type's text is taken while the test still holds the closure, before the table takes its
  // reference.
  std::string typeLine = std::string("  ") + wrong->typeToString().ptr() + "\n";
  TestScript::put(params, "func", wrong);
  VoxelGrowth g(0.5f);
  three_points(g);
  calls = 0;
  int mark = log_mark();
  g.setPCloud("gen_wrong", params);
  EXPECT_EQ(calls, 0);
  std::string log = log_since(mark);
  EXPECT_NE(log.find("ERROR: invalid function type in setPCloud()"), std::string::npos) << log;
  EXPECT_NE(log.find("| " + typeLine), std::string::npos) << log;
  EXPECT_NE(log.find("pcloud from voxels in "), std::string::npos) << log;
  EXPECT_NE(log.find(" ms (gen_wrong)"), std::string::npos) << log;
  PointCloud* c = registered("gen_wrong");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->numPoints, 3);
  // The default grey shows that the export went on without the function.
  EXPECT_EQ(c->readU(1, c->colrCh), 0xFF7F7F7Fu);
}

TEST(VoxelExport, SolidVoxelsAsMarkers) {
  const struct {
    // Only voxels on the outside of the solid become points. A cube of 3 gives 27 - 1 = 26 and a
    // cube of 4 gives 64 - 8 = 56, as the enclosed core is left out.
    int n;
    int points;
  } cases[] = {{1, 1}, {3, 26}, {4, 56}};
  for (const auto& c : cases) {
    VoxelGrowth g(0.5f);
    for (int x = 0; x < c.n; x++)
      for (int y = 0; y < c.n; y++)
        for (int z = 0; z < c.n; z++) g.occupancy.set(x - 1, y, z + 3, true);
    g.setVoxelPCloud("gen_voxels");
    PointCloud* cloud = registered("gen_voxels");
    ASSERT_NE(cloud, nullptr);
    EXPECT_EQ(cloud->stride, 25);
    ASSERT_EQ(cloud->numPoints, c.points);
    // A marker has a zero normal, and 0.5 + 0.5 * 0 packs to 0x80 in each byte.
    EXPECT_EQ(cloud->readU(0, cloud->normCh), 0x80808080u);
    EXPECT_EQ(cloud->readU(0, cloud->colrCh), 0xFFFFFFFFu);
    EXPECT_EQ(cloud->readF(0, cloud->sizeCh), 0.125f);
    // The marker sits at the centre of voxel (-1, 0, 3): (-1 + 0.5) * 0.5 = -0.25, 0.5 * 0.5 =
    // 0.25 and 3.5 * 0.5 = 1.75.
    if (c.n == 1) { EXPECT_EQ(position_of(*cloud, 0), (std::array<float, 3>{-0.25f, 0.25f, 1.75f})); }
  }
}

TEST(VoxelExportDeath, NullParams) {
  VoxelGrowth g(1);
  EXPECT_DEATH(g.setPCloud("x", nullptr), "Zell error: null params table in setPCloud\\(\\)");
}

// One list per thread, because collect cannot capture and two runs may call it at the same time.
thread_local std::vector<std::array<float, 4>> samples;
void collect(ZellClosure*, __m128 p) { samples.push_back(lanes(p)); }
float count_float(ZellClosure*, __m128) { return 0; }

// The samples of the single-state recipe, from 123.
std::vector<std::array<float, 4>> expected_samples(const GenericSDF& sdf, int lo, int hi, float cell, float falloff,
                                                   uint64_t* endState) {
  std::vector<std::array<float, 4>> out;
  uint64_t state = 123;
  for (int x = lo; x <= hi; x++)
    for (int y = lo; y <= hi; y++)
      for (int z = lo; z <= hi; z++) {
        // Separate declarators run in order, so the first draw is r1, which shifts z, and the
        // third shifts x. Swapping them would change every sample.
        float r1 = RndGen::frand(state), r2 = RndGen::frand(state), r3 = RndGen::frand(state);
        __m128 p = v4((x + r3) * cell, (y + r2) * cell, (z + r1) * cell, 1);
        __m128 g;
        float d = sdf.distance(p, g);
        // The fourth number is drawn only for positions inside the shape; drawing it for outside
        // ones too would shift all later samples. With a falloff of 0 every inside position is
        // kept, while a falloff of 2 keeps a depth of 0.5 with probability exp(-1), about 0.37.
        if (d <= 0 && RndGen::frand(state) <= std::exp(d * falloff)) out.push_back(lanes(p));
      }
  *endState = state;
  return out;
}

TEST(VoxelizeSdf, SamplesFollowTheRunsOwnState) {
  SphereSDF sphere(v4(0, 0, 0, 1), 1);
  const struct {
    float cell, falloff;
    // The sphere's bounds of -1 and 1 divided by the cell and floored, both ends included: 0.25
    // gives -4 to 4, and 10 gives -1 to 0.
    int lo, hi;
  } cases[] = {{0.25f, 2, -4, 4}, {0.25f, 0, -4, 4}, {10, 1, -1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    TestScript s;
    ZellClosure* cb = s.closure(reinterpret_cast<void*>(&collect), RST_VOID, {RST_VEC4F});
    uint64_t endState;
    auto want = expected_samples(sphere, c.lo, c.hi, c.cell, c.falloff, &endState);
    samples.clear();
    voxelize_sdf(s.vm, &sphere, c.cell, c.falloff, cb);
    EXPECT_EQ(samples, want);
    // Equal samples alone would not reveal extra draws after the last accepted one; the final
    // state does.
    EXPECT_EQ(s.random.voxelizeState, endState);
    // Keeps the comparison from passing on two empty lists. The cell of 10 is exempt, as its few
    // random positions can all miss the sphere.
    if (c.cell < 1) { EXPECT_GT(samples.size(), 10u); }
    cb->delRef();
  }
}

TEST(VoxelizeSdf, TwoRunsAtOnceEachGetTheirOwnSamples) {
  SphereSDF sphere(v4(0, 0, 0, 1), 1);
  uint64_t endState;
  auto want = expected_samples(sphere, -8, 8, 0.125f, 3, &endState);
  std::vector<std::array<float, 4>> got[2];
  auto run = [&](int k) {
    TestScript s;
    ZellClosure* cb = s.closure(reinterpret_cast<void*>(&collect), RST_VOID, {RST_VEC4F});
    for (int rep = 0; rep < 20; rep++) {
      // Each run leaves the state advanced, so it is set back to the start that expected_samples
      // uses.
      s.random.voxelizeState = 123;
      samples.clear();
      voxelize_sdf(s.vm, &sphere, 0.125f, 3, cb);
    }
    // The list belongs to this thread and ends with it, so it is copied out first. Each thread
    // writes its own element, and the test reads both only after the joins.
    got[k] = samples;
    cb->delRef();
  };
  std::thread a(run, 0), b(run, 1);
  a.join();
  b.join();
  EXPECT_EQ(got[0], want);
  EXPECT_EQ(got[1], want);
}

TEST(VoxelizeSdf, NullsAndOtherFunctionsDoNothing) {
  SphereSDF sphere(v4(0, 0, 0, 1), 1);
  TestScript s;
  // Takes the right parameter but returns a float, so the result type alone makes it invalid.
  ZellClosure* wrong = s.closure(reinterpret_cast<void*>(&count_float), RST_FLOAT, {RST_VEC4F});
  ZellClosure* right = s.closure(reinterpret_cast<void*>(&collect), RST_VOID, {RST_VEC4F});
  samples.clear();
  int mark = log_mark();
  voxelize_sdf(s.vm, &sphere, 0.25f, 0, wrong);
  EXPECT_NE(log_since(mark).find("ERROR: invalid closure type in voxelize_sdf()"), std::string::npos);
  voxelize_sdf(s.vm, nullptr, 0.25f, 0, right);
  voxelize_sdf(s.vm, &sphere, 0.25f, 0, nullptr);
  EXPECT_TRUE(samples.empty());
  // The state is still at its start, so none of the three calls drew a random number.
  EXPECT_EQ(s.random.voxelizeState, 123u);
  wrong->delRef();
  right->delRef();
}

TEST(VoxelizeSdfDeath, BadCellsAndBounds) {
  SphereSDF sphere(v4(0, 0, 0, 1), 1);
  SphereSDF huge(v4(0, 0, 0, 1), 1e7f);
  TestScript s;
  ZellClosure* cb = s.closure(reinterpret_cast<void*>(&collect), RST_VOID, {RST_VEC4F});
  // NaN fails every ordered comparison and infinity is greater than zero, so a plain test for cell
  // <= 0 would let both through.
  for (float cell : {0.0f, -1.0f, NAN, INFINITY})
    EXPECT_DEATH(voxelize_sdf(s.vm, &sphere, cell, 0, cb), "Zell error: voxelize_sdf cell .* is not a finite positive");
  EXPECT_DEATH(voxelize_sdf(s.vm, &huge, 1, 0, cb), "Zell error: voxelize_sdf bounds");
  PlaneSDF plane(v4(0, 1, 0, 0));
  EXPECT_DEATH(voxelize_sdf(s.vm, &plane, 1, 0, cb), "PlaneSDF is unbounded");
  cb->delRef();
}

}  // namespace
