// BitMap: bounds, cell addressing and the edge cases of the mask operations.
#include <climits>
#include <cmath>
#include <filesystem>
#include <functional>

#include "imageFiles.h"
#include "maskFixture.h"
#include "physfsScratch.h"

namespace {

// Each row pairs the cells to set with the record updateBounds() must leave. Coordinates wrap at
// 512 on both axes, so a rectangle is a start plus a length and may run past column or row 511. In
// these rows the radius equals half the rectangle's diagonal: a single cell gives sqrt(0.25 +
// 0.25).
struct BoundsCase {
  const char* name;
  std::vector<std::pair<int, int>> cells;  // none with full = true
  bool full;
  int x0, z0, w, h, area;
  // The centre is measured on cell edges and left unreduced: column 5 alone gives 5.5, and columns
  // 511 and 0 together give 512.0, not 0.
  float cx, cz, radius;
};

// In the rows that list cells, the rectangle is what remains after leaving out the longest empty
// run on each axis. For columns 0, 10 and 400 the runs are 9, 389 and 111 long, so it starts
// behind the run of 389, at 400, and is 512 - 389 = 123 wide.
const BoundsCase BOUNDS_CASES[] = {
    {"empty", {}, false, 0, 0, 0, 0, 0, 0, 0, 0},
    // The corner cell's offsets reduce to 256 on both axes.
    {"full", {}, true, 0, 0, 512, 512, MASK_CELLS, 256, 256, std::sqrt(256.0f * 256.0f * 2)},
    {"one cell", {{5, 7}}, false, 5, 7, 1, 1, 1, 5.5f, 7.5f, std::sqrt(0.5f)},
    {"columns 0 and 511", {{0, 3}, {511, 3}}, false, 511, 3, 2, 1, 2, 512.0f, 3.5f, std::sqrt(1.25f)},
    {"rows across the edge", {{9, 510}, {9, 1}}, false, 9, 510, 1, 4, 2, 9.5f, 512.0f, std::sqrt(0.25f + 4.0f)},
    // Two equal gaps: the one met first walking up from column 1 decides.
    {"equal gaps from 0", {{0, 0}, {256, 0}}, false, 256, 0, 257, 1, 2, 384.5f, 0.5f, std::sqrt(128.5f * 128.5f + 0.25f)},
    {"equal gaps from 50", {{50, 0}, {306, 0}}, false, 306, 0, 257, 1, 2, 434.5f, 0.5f, std::sqrt(128.5f * 128.5f + 0.25f)},
    {"equal row gaps", {{3, 10}, {3, 266}}, false, 3, 266, 1, 257, 2, 3.5f, 394.5f, std::sqrt(0.25f + 128.5f * 128.5f)},
    {"longest gap later", {{0, 0}, {10, 0}, {400, 0}}, false, 400, 0, 123, 1, 3, 461.5f, 0.5f, std::sqrt(61.5f * 61.5f + 0.25f)},
};

TEST(BitMapBounds, RectangleAreaAndCircle) {
  for (const BoundsCase& c : BOUNDS_CASES) {
    SCOPED_TRACE(c.name);
    MaskPtr m = c.full ? full_mask() : empty_mask();
    for (auto [x, z] : c.cells) m->set(x, z, true);
    // The fields below are read directly, so the record has to be computed first; getArea() in the
    // later tests refreshes it by itself.
    m->updateBounds();
    EXPECT_EQ(m->x0, c.x0);
    EXPECT_EQ(m->z0, c.z0);
    EXPECT_EQ(m->w, c.w);
    EXPECT_EQ(m->h, c.h);
    EXPECT_EQ(m->area, c.area);
    EXPECT_FLOAT_EQ(float(m->w) * 0.5f + float(m->x0), c.cx);
    EXPECT_FLOAT_EQ(float(m->h) * 0.5f + float(m->z0), c.cz);
    EXPECT_FLOAT_EQ(m->radius, c.radius);
  }
}

TEST(BitMapBounds, EveryWriteMakesTheRecordStale) {
  MaskPtr m = empty_mask();
  // Starts from a valid record with area 0, so the 1 read after set() can only come from a
  // recount.
  m->updateBounds();
  m->set(4, 4, true);
  EXPECT_EQ(m->getArea(), 1);
  MaskPtr other = full_mask();
  // The op numbers in these tests fit a four-bit truth table whose bit a + 2b holds the result, b
  // being the argument's cell. 14 = 8 + 4 + 2 then sets a cell where either mask has it, so a full
  // operand fills the mask.
  m->bitwiseInplace(other.get(), 14, 0, 0);
  EXPECT_EQ(m->getArea(), MASK_CELLS);
  m->bitwiseInplace(nullptr, 0, 0, 0);  // null changes nothing, the record stays valid
  EXPECT_TRUE(m->boundsValid);
  m->bitwiseInplace(other.get(), 0, 0, 0);
  EXPECT_EQ(m->getArea(), 0);
}

// get() returns the word masked by the cell's bit, so a caller must compare it with 0 and not test
// for > 0: bit 31 yields INT_MIN. Column -33 wraps to 479 = 14 * 32 + 31, which is bit 31 again.
TEST(BitMapCells, GetGivesTheCellsBitWithinItsWord) {
  const std::pair<int, int> cases[] = {{0, 1}, {1, 2}, {31, INT_MIN}, {32, 1}, {-1, INT_MIN}, {-33, INT_MIN}};
  for (auto [x, expected] : cases) {
    MaskPtr m = empty_mask();
    EXPECT_EQ(m->get(x, 9), 0);
    m->set(x, 9, true);
    EXPECT_EQ(m->get(x, 9), expected) << x;
    EXPECT_EQ(m->get(x + 1, 9), 0) << x;
  }
}

// -1, 511 and 1023 name the same column and row in every operation.
TEST(BitMapCells, WrappedCoordinatesAddressOneCell) {
  MaskPtr blob = blob_mask(7, 6, 40), small = blob_mask(8, 2, 10);
  using Op = std::function<std::vector<int>(int c)>;
  // Takes ownership of the mask an operation returns and copies its words out, so results compare
  // by content after the mask is freed.
  auto bitsOf = [](BitMap* m) {
    MaskPtr keep(m);
    return std::vector<int>(keep->bits, keep->bits + MASK_WORDS);
  };
  const std::pair<const char*, Op> ops[] = {
      {"set", [&](int c) { MaskPtr m = empty_mask(); m->set(c, c, true); return std::vector<int>{m->findPixel(true)}; }},
      {"get", [&](int c) { return std::vector<int>{blob->get(c, c), blob->get(c, 0), blob->get(0, c)}; }},
      {"shiftedCopy", [&](int c) { return bitsOf(blob->shiftedCopy(c, c)); }},
      {"floodFillMask", [&](int c) { return bitsOf(blob->floodFillMask(c, c)); }},
      {"testMask", [&](int c) { return std::vector<int>{blob->testMask(small.get(), 8, c, c)}; }},
      {"testOverlap", [&](int c) { return std::vector<int>{blob->testOverlap(small.get(), c, -c)}; }},
      {"bitwise", [&](int c) { return bitsOf(blob->bitwise(small.get(), 6, c, c)); }},
      {"randomFill", [&](int c) {
         // randomFill() draws random numbers, so each call restarts the sequence; otherwise the
         // three results would differ whatever the coordinates.
         game_rnd_seed = 99;
         MaskPtr full = full_mask();
         return bitsOf(full->randomFill(c, c, 500));
       }},
      {"makeCircle", [&](int c) { return bitsOf(BitMap::makeCircle(float(c), float(c), 6.5f)); }},
  };
  for (const auto& [name, op] : ops) {
    SCOPED_TRACE(name);
    // 511 is the in-range reference; -1 + 512 and 1023 - 512 both lead back to it.
    std::vector<int> at511 = op(511);
    EXPECT_EQ(op(-1), at511);
    EXPECT_EQ(op(1023), at511);
  }
}

TEST(BitMapEdges, EmptyMask) {
  MaskPtr m = empty_mask();
  // With no set cell to choose from, the answer is -1 and the random sequence does not advance.
  EXPECT_EQ(draws_taken([&] { EXPECT_EQ(m->randomPixel(), -1); }), 0);
  EXPECT_EQ(m->findPixel(true), -1);
  EXPECT_EQ(m->findPixel(false), 0);
  EXPECT_TRUE(m->isContinuous());
  EXPECT_EQ(draws_taken([&] { EXPECT_FALSE(m->randomExpand(10, 3, 2.0f)); }), 0);
  // The start cell is clear, yet the fill spreads over the clear cells joined to it, here the
  // whole map. randomFill() differs: from a clear cell it returns an empty mask.
  MaskPtr filled(m->floodFillMask(100, 200));
  EXPECT_TRUE(same_cells(*filled, *full_mask()));
}

TEST(BitMapEdges, FullMask) {
  MaskPtr m = full_mask();
  // A full mask has no clear cell to grow into, so this fails before drawing, just as the empty
  // mask does.
  EXPECT_EQ(draws_taken([&] { EXPECT_FALSE(m->randomExpand(10, 3, 2.0f)); }), 0);
  EXPECT_EQ(m->findPixel(false), -1);
  EXPECT_TRUE(m->isContinuous());
  MaskPtr none(m->bitwise(m.get(), 6, 0, 0));
  EXPECT_TRUE(same_cells(*none, *empty_mask()));
  // A null operand makes bitwise() return null, so its result needs a check before use, while the
  // two tests return 0 and bitwiseInplace() leaves the mask as it was.
  EXPECT_EQ(m->bitwise(nullptr, 6, 0, 0), nullptr);
  EXPECT_EQ(m->testMask(nullptr, 15, 0, 0), 0);
  EXPECT_EQ(m->testOverlap(nullptr, 0, 0), 0);
}

TEST(BitMapEdges, RadiiBelowOneCopyTheWholeRecord) {
  MaskPtr m = blob_mask(3, 4, 30);
  // The copies can carry over a valid record only if the source has one, hence the update before
  // copying.
  m->updateBounds();
  MaskPtr copies[] = {MaskPtr(m->erodeBy(0)), MaskPtr(m->expandBy(-3)), MaskPtr(m->makeCopy())};
  for (const MaskPtr& copy : copies) {
    EXPECT_TRUE(same_cells(*copy, *m));
    EXPECT_TRUE(copy->boundsValid);
    EXPECT_EQ(std::tie(copy->x0, copy->z0, copy->w, copy->h, copy->area), std::tie(m->x0, m->z0, m->w, m->h, m->area));
    EXPECT_EQ(copy->radius, m->radius);
  }
  // Growing changes the cells, so the source's rectangle and area no longer apply and the result
  // starts stale.
  MaskPtr grown(m->expandBy(1));
  EXPECT_FALSE(grown->boundsValid);
}

TEST(BitMapEdges, OverlapIgnoresWholeTurns) {
  MaskPtr a = blob_mask(11, 3, 60), b = blob_mask(12, 3, 60);
  int direct = a->testOverlap(b.get(), 0, 0);
  // Without a real overlap the comparisons below would hold trivially as 0 == 0.
  EXPECT_GT(direct, 0);
  EXPECT_EQ(a->testOverlap(b.get(), 512, -512), direct);
  EXPECT_EQ(a->testMask(b.get(), 8, 512, -512), direct);
  EXPECT_EQ(a->testMask(b.get(), 8, 0, 0), direct);
}

TEST(BitMapEdges, ShiftAgainstItself) {
  MaskPtr m = blob_mask(5, 5, 50);
  MaskPtr expected(m->bitwise(m.get(), 6, 37, -90));
  MaskPtr inPlace(m->makeCopy());
  // Source and target are the same mask, so a shifted word may already be overwritten when it is
  // needed as operand b; the result must still equal the one built in a separate mask. The shift
  // of 37 = 32 + 5 columns also splits bits across words.
  inPlace->bitwiseInplace(inPlace.get(), 6, 37, -90);
  EXPECT_TRUE(same_cells(*inPlace, *expected));
  MaskPtr moved(m->shiftedCopy(37, -90));
  MaskPtr viaTable(m->bitwise(m.get(), 12, 37, -90));  // 12: a copy of b
  EXPECT_TRUE(same_cells(*moved, *viaTable));
}

TEST(BitMapRandom, RandomFillDrawsOnlyForAGrowingRegion) {
  MaskPtr m = blob_mask(21, 3, 20);
  int start = m->findPixel(true), clear = m->findPixel(false);
  for (int count : {0, -5}) {
    MaskPtr r;
    // A count of 0 or less returns an empty mask, not null, and draws nothing even though the
    // start cell is set.
    EXPECT_EQ(draws_taken([&] { r.reset(m->randomFill(cell_x(start), cell_z(start), count)); }), 0);
    EXPECT_TRUE(same_cells(*r, *empty_mask()));
  }
  MaskPtr r;
  EXPECT_EQ(draws_taken([&] { r.reset(m->randomFill(cell_x(clear), cell_z(clear), 10)); }), 0);
  EXPECT_TRUE(same_cells(*r, *empty_mask()));
  // One draw per cell; a count beyond the region gives the whole region.
  EXPECT_EQ(draws_taken([&] { r.reset(m->randomFill(cell_x(start), cell_z(start), 50)); }), 50);
  EXPECT_EQ(r->getArea(), 50);
  EXPECT_TRUE(r->isContinuous());
  MaskPtr region(m->floodFillMask(cell_x(start), cell_z(start)));
  int regionArea = region->getArea();
  // The fill ends when the region is used up, so the draws stop at the region's size and not at
  // the requested count.
  EXPECT_EQ(draws_taken([&] { r.reset(m->randomFill(cell_x(start), cell_z(start), MASK_CELLS)); }), regionArea);
  EXPECT_TRUE(same_cells(*r, *region));
}

TEST(BitMapRandom, RandomPixelAndExpandDraws) {
  MaskPtr m = blob_mask(22, 2, 15);
  game_rnd_seed = 5;
  int p = -1;
  EXPECT_EQ(draws_taken([&] { p = m->randomPixel(); }), 1);
  EXPECT_TRUE(m->cellAt(p));
  // k-th set cell for the draw's index.
  uint64_t s = 5;
  // Repeats the draw on a private state with the same seed, giving an index from 0 to area - 1.
  int k = draw_index(RndGen::next32(s), m->getArea());
  MaskPtr copy(m->makeCopy());
  // Clearing the first set cell k times leaves the k-th, counted from 0, as the first one; for k =
  // 0 nothing is cleared.
  for (int i = 0; i < k; i++) copy->set(cell_x(copy->findPixel(true)), cell_z(copy->findPixel(true)), false);
  EXPECT_EQ(p, copy->findPixel(true));
  // tries < 1 draws only P; otherwise P, the tries and one draw per stamp.
  EXPECT_EQ(draws_taken([&] { EXPECT_TRUE(m->randomExpand(7, 0, 3.0f)); }), 7);
  MaskPtr before(m->makeCopy());
  EXPECT_TRUE(same_cells(*before, *m));
  // 5 draws for P and 5 * 4 for the tries make 25; up to 5 stamps bring the limit to 30.
  int taken = draws_taken([&] { m->randomExpand(5, 4, 3.0f); });
  EXPECT_GE(taken, 25);
  EXPECT_LE(taken, 30);
  EXPECT_GT(m->getArea(), before->getArea());
  MaskPtr lost(before->bitwise(m.get(), 2, 0, 0));  // cells of before that m lost: none
  EXPECT_EQ(lost->getArea(), 0);
}

TEST(BitMapCircle, MatchesTheReducedDiscTest) {
  // The centres cover a zero radius, a disc over both edges, a fractional centre and one two turns
  // away: -1000 + 1024 = 24.
  const float cases[][3] = {{10.0f, 20.0f, 0.0f}, {0.5f, 511.5f, 7.3f}, {300.25f, -2.0f, 30.0f}, {-1000.0f, 77.0f, 3.0f}};
  for (const auto& c : cases) {
    MaskPtr m(BitMap::makeCircle(c[0], c[1], c[2]));
    int mismatches = 0;
    for (int z = 0; z < MASK_SIDE; z++)
      for (int x = 0; x < MASK_SIDE; x++) {
        // Reducing each offset measures to the nearest copy of the centre, which is what lets the
        // disc wrap.
        float du = torus_reduce(float(x) - c[0]), dv = torus_reduce(float(z) - c[1]);
        mismatches += m->cell(x, z) != (du * du + dv * dv <= c[2] * c[2]);
      }
    EXPECT_EQ(mismatches, 0) << c[0] << " " << c[1] << " " << c[2];
  }
  // No reduced offset exceeds 256, so a huge radius covers the map; a comparison with NAN is
  // false, so that disc stays empty.
  MaskPtr huge(BitMap::makeCircle(0, 0, 1e9f)), none(BitMap::makeCircle(0, 0, NAN));
  EXPECT_EQ(huge->getArea(), MASK_CELLS);
  EXPECT_EQ(none->getArea(), 0);
  MaskPtr one(BitMap::makeCircle(10, 20, 0));
  EXPECT_EQ(one->findPixel(true), pack_cell(10, 20));
  EXPECT_EQ(one->getArea(), 1);
}

class BitMapFiles : public PhysfsScratch {};

TEST_F(BitMapFiles, DumpTgaWritesRowsFromTheTop) {
  MaskPtr m = empty_mask();
  // One cell in the first row and one in the last, in different columns, tell a flipped or
  // mirrored picture from the right one.
  m->set(3, 0, true);
  m->set(7, 511, true);
  m->dumpTga("mask.tga");
  int w = 0, h = 0;
  DynArray<uint32_t> pixels;
  ASSERT_TRUE(load_tga("mask.tga", w, h, pixels));
  ASSERT_EQ(w, 512);
  ASSERT_EQ(h, 512);
  // The file holds the last row first.
  EXPECT_EQ(pixels[511 * 512 + 3], 0xFFFFFFFFu);
  EXPECT_EQ(pixels[7], 0xFFFFFFFFu);
  EXPECT_EQ(pixels[0], 0xFF000000u);
  int set = 0;
  // Counting the white pixels shows that no cell besides the two was written as set.
  for (uint32_t p : pixels) set += p == 0xFFFFFFFFu;
  EXPECT_EQ(set, 2);
}

}  // namespace
