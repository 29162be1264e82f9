// Skeleton distance maps: the start rule, signs and draw counts on random
// blobs, pinned fields, and the failures.
#include <cfloat>
#include <cmath>
#include <functional>

#include "maskFixture.h"
#include "skeletonMap.h"
#include "testPng.h"

namespace {

using HmapPtr = std::unique_ptr<HmapMask>;
using SkeletonFn = HmapMask* (*)(BitMap*, float);

struct Variant {
  const char* name;
  SkeletonFn fn;
};
const Variant kVariants[] = {{"make", &make_skeleton_map}, {"fast", &fast_skeleton_map}};

uint64_t skeleton_mask_hash(const HmapMask& m) {
  uint64_t h = 0xCBF29CE484222325ull;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(m.values);
  for (size_t i = 0; i < sizeof(m.values); i++) h = (h ^ b[i]) * 0x100000001B3ull;
  return h;
}

// Cells with an edge neighbour or a diagonal of the other kind: one start draw each.
int edge_cells(const BitMap& m) {
  int n = 0;
  for (int i = 0; i < MASK_CELLS; i++) {
    int x = cell_x(i), z = cell_z(i);
    bool v = m.cell(x, z), same = true;
    for (int dz = -1; dz <= 1; dz++)
      for (int dx = -1; dx <= 1; dx++) same &= m.cell(x + dx, z + dz) == v;
    n += !same;
  }
  return n;
}

TEST(SkeletonMap, EmptyAndFullDrawNothing) {
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    for (bool full : {false, true}) {
      MaskPtr m = full ? full_mask() : empty_mask();
      HmapPtr out;
      EXPECT_EQ(draws_taken([&] { out.reset(v.fn(m.get(), 0.5f)); }), 0);
      for (int i = 0; i < MASK_CELLS; i += 4099) ASSERT_EQ(out->values[i], full ? 1.0f : -1.0f);
    }
  }
}

// The front version only: the full passes would need some 256 of them to reach
// the far side; the start rule is shared and the blobs cover the passes.
TEST(SkeletonMap, SingleCell) {
  for (const Variant& v : {kVariants[1]}) {
    SCOPED_TRACE(v.name);
    MaskPtr m = empty_mask();
    m->put(100, 100, true);
    game_rnd_seed = 3;
    HmapPtr out(v.fn(m.get(), 0.0f));
    EXPECT_GE(out->getraw(100, 100), 0.0f);
    EXPECT_LT(out->getraw(100, 100), 0.5f);
    EXPECT_LE(out->getraw(101, 100), 0.0f);
    EXPECT_GT(out->getraw(101, 100), -0.5f);
    EXPECT_GT(out->getraw(99, 99), -0.70710677f);
    float lo, hi;
    out->set(100, 100, -1.0f);
    field_min_max(out->values, lo, hi);
    EXPECT_LE(hi, 0.0f);  // everything else is outside
    // Steps of 1 and 1.4142135 from the ring around the cell: never beyond the walk along them.
    EXPECT_LE(-out->getraw(300, 300), 199 * 1.4142136f + 0.71f + 200 * 1e-4f);
    EXPECT_GE(-out->getraw(300, 300), 199 * 1.4142135f - 200 * 1e-4f);
  }
}

TEST(SkeletonMap, BlobsSignsAndDrawCounts) {
  for (const Variant& v : kVariants) {
    for (float noise : {0.0f, 1.0f}) {
      SCOPED_TRACE(std::string(v.name) + " noise " + std::to_string(noise));
      MaskPtr m = blob_mask(uint64_t(noise * 10) + 5, 150, 14);  // short distances keep the full passes few
      int edges = edge_cells(*m);
      game_rnd_seed = 17;
      HmapPtr out;
      int64_t draws = draws_taken([&] { out.reset(v.fn(m.get(), noise)); });
      for (int i = 0; i < MASK_CELLS; i++) {
        ASSERT_LT(std::fabs(out->values[i]), FLT_MAX) << i;
        if (m->cellAt(i)) ASSERT_GE(out->values[i], 0.0f) << i;
        else ASSERT_LE(out->values[i], 0.0f) << i;
      }
      // One draw per edge cell; then eight per cell and pass, or eight per front entry (every cell once).
      if (v.fn == &fast_skeleton_map) {
        EXPECT_EQ(draws, edges + 8 * int64_t(MASK_CELLS));
      } else {
        EXPECT_EQ((draws - edges) % (8 * int64_t(MASK_CELLS)), 0);
        EXPECT_GE(draws - edges, 2 * 8 * int64_t(MASK_CELLS));
      }
    }
  }
}

TEST(SkeletonMap, PinnedFields) {
  struct Case {
    const Variant& variant;
    uint64_t hash;
  };
  const Case cases[] = {{kVariants[0], 0x9a2658519b05309bull}, {kVariants[1], 0x839ade78b5107d76ull}};
  for (const Case& c : cases) {
    MaskPtr m = blob_mask(77, 120, 20);
    game_rnd_seed = 2024;
    HmapPtr out(c.variant.fn(m.get(), 0.7f));
    EXPECT_EQ(skeleton_mask_hash(*out), c.hash) << c.variant.name << ": 0x" << std::hex << skeleton_mask_hash(*out);
    float lo, hi;
    field_min_max(out->values, lo, hi);
    std::vector<uint32_t> px(MASK_CELLS);
    for (int i = 0; i < MASK_CELLS; i++) {
      float t = out->values[i] >= 0 ? out->values[i] / hi : out->values[i] / -lo;
      uint32_t g = uint32_t(std::fabs(t) * 255.0f);
      px[i] = 0xFF000000u | (out->values[i] >= 0 ? g << 8 : g);
    }
    write_test_png((std::string(TEST_OUTPUT_DIR) + "/skeleton_" + c.variant.name + ".png").c_str(), px.data());
  }
}

TEST(SkeletonMap, NullMapFailsBeforeAnyDraw) {
  const std::pair<SkeletonFn, const char*> cases[] = {
      {&make_skeleton_map, "invalid params to make_skeleton_map()"},
      {&fast_skeleton_map, "invalid params to fast_skeleton_map()"},
  };
  for (auto [fn, text] : cases) {
    std::string error;
    EXPECT_EQ(draws_taken([&] {
                try {
                  delete fn(nullptr, 0.5f);
                } catch (const sqbind::SquirrelError& e) {
                  error = e.msg;
                }
              }),
              0);
    EXPECT_EQ(error, text);
  }
}

}  // namespace
