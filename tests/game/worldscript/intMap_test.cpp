// IntMap cells, indexes and bounds, and the overlap count against a per-cell reference.
#include "maskFixture.h"

namespace {

using IntMapPtr = std::unique_ptr<IntMap>;

// Cell (x, z) lives at z * 512 + x, with x and z each wrapped to 0..511, so (-1, 0) lands at 511,
// the end of its own row.
TEST(IntMapCells, IndexesWrap) {
  IntMapPtr m(new IntMap(0u));
  m->set(-1, 0, 9);
  EXPECT_EQ(m->values[511], 9u);
  // Storage is unsigned but get returns a signed value, so all 32 bits set must come back as -1.
  m->set(3, 3, int(0xFFFFFFFFu));
  EXPECT_EQ(m->get(3, 3), -1);
  // A whole index wraps at 512 * 512 = 262144, so this one reaches cell 7.
  m->setIndex(262144 + 7, 4);
  EXPECT_EQ(m->values[7], 4u);
  m->values[0] = 12;
  EXPECT_EQ(m->getIndex(262144), 12);
  EXPECT_EQ(m->getIndex(-262144), 12);
  // x wraps to 511 and z to 1, giving 1 * 512 + 511 = 1023.
  EXPECT_EQ(make_map_index(-1, 513), 1023);
  EXPECT_EQ(map_index_x(1023), 511);
  EXPECT_EQ(map_index_z(1023), 1);
  EXPECT_EQ(map_index_z(-1), 511);
}

TEST(IntMapBounds, NonZeroCellsDecide) {
  struct Case {
    const char* name;
    uint32_t fill;
    std::vector<std::pair<int, int>> cells;  // set to -5 (negative counts as non-zero)
    int x0, z0, w, h;
  };
  // Expected rectangles may cross the map edge: cells 511 and 0 are neighbours, hence start 511
  // and size 2. For x = 0 and 256 both possible spans are 257 long, and the one starting at 256
  // must win.
  const Case cases[] = {
      {"zeros", 0, {}, 0, 0, 0, 0},
      {"no zeros", 3, {}, 0, 0, 512, 512},
      {"one cell", 0, {{4, 500}}, 4, 500, 1, 1},
      {"across both edges", 0, {{0, 0}, {511, 511}}, 511, 511, 2, 2},
      {"equal gaps", 0, {{0, 0}, {256, 0}}, 256, 0, 257, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IntMapPtr m(new IntMap(c.fill));
    // Bounds are computed before the writes, so that set has a cached result to invalidate.
    m->updateBounds();
    for (auto [x, z] : c.cells) m->set(x, z, -5);
    EXPECT_FALSE(m->boundsValid && !c.cells.empty());
    m->updateBounds();
    EXPECT_EQ(std::tie(m->x0, m->z0, m->w, m->h), std::tie(c.x0, c.z0, c.w, c.h));
  }
}

TEST(IntMapOverlap, MatchesTheCellCount) {
  IntMapPtr a(new IntMap(0u)), b(new IntMap(0u));
  MaskPtr ma = blob_mask(40, 3, 25), mb = blob_mask(41, 2, 30);
  for (int i = 0; i < MASK_CELLS; i++) {
    // The high bit keeps cell 0 non-zero and makes the set values negative as signed numbers,
    // which must still count as occupied.
    a->values[i] = ma->cellAt(i) ? uint32_t(i) | 0x80000000u : 0;
    b->values[i] = mb->cellAt(i) ? 1u : 0;
  }
  uint64_t seed = 9;
  for (int k = 0; k < 10; k++) {
    // Shifts run from -700 to 799, past the map side in both directions, so wrapping is exercised.
    int dx = int(RndGen::next32(seed) % 1500) - 700, dz = int(RndGen::next32(seed) % 1500) - 700;
    // Flag 8 selects the case where both cells are set, so testMask gives the same count as an
    // overlap.
    EXPECT_EQ(a->testOverlap(b.get(), dx, dz), ma->testMask(mb.get(), 8, dx, dz)) << dx << "," << dz;
  }
  EXPECT_EQ(a->testOverlap(nullptr, 0, 0), 0);
  IntMapPtr zeros(new IntMap(0u));
  EXPECT_EQ(zeros->testOverlap(a.get(), 0, 0), 0);
}

}  // namespace
