// The mask operations against straightforward per-cell references on masks made
// from seeds: dense and sparse noise, blobs, and a mask more than half set.
#include <cmath>
#include <deque>
#include <functional>

#include "maskFixture.h"

namespace {

// A named way to make a mask. The tests call make themselves, so each gets a fresh mask with the
// same cells, and name labels the failures.
struct ModelMask {
  const char* name;
  MaskPtr (*make)();
};

const ModelMask MODEL_MASKS[] = {
    {"noise 50%", [] { return noise_mask(1, 50); }},
    {"noise 97%", [] { return noise_mask(2, 97); }},
    {"blobs", [] { return blob_mask(3, 8, 45); }},
    {"small blob", [] { return blob_mask(4, 1, 12); }},
};

// Counts the differing cells over the whole map instead of asserting per cell, so a broken
// operation gives one failure with a number and not up to 262144 of them.
int mismatches(const BitMap& got, const std::function<bool(int, int)>& expected) {
  int n = 0;
  for (int z = 0; z < MASK_SIDE; z++)
    for (int x = 0; x < MASK_SIDE; x++) n += got.cell(x, z) != expected(x, z);
  return n;
}

TEST(BitMapModel, ErodeAndExpandMatchTheDiscTest) {
  for (const ModelMask& mm : MODEL_MASKS) {
    MaskPtr m = mm.make();
    // The reference visits (2r + 1) squared offsets per cell, 121 at r = 5, which is why the radii
    // stay small here.
    for (int r : {1, 2, 5}) {
      SCOPED_TRACE(std::string(mm.name) + " r=" + std::to_string(r));
      MaskPtr grown(m->expandBy(r)), shrunk(m->erodeBy(r));
      EXPECT_EQ(mismatches(*grown, [&](int x, int z) { return ref_morph_cell(*m, x, z, r, true); }), 0);
      EXPECT_EQ(mismatches(*shrunk, [&](int x, int z) { return ref_morph_cell(*m, x, z, r, false); }), 0);
    }
  }
}

// Radii past half the map: offsets wrap, so only the nearest image of each cell counts.
TEST(BitMapModel, RadiiBeyondHalfTheMap) {
  MaskPtr one = empty_mask();
  one->set(40, 500, true);
  // The farthest cell is 256 away on both axes, a squared distance of 131072. Radius 362 squares
  // to 131044 and leaves just that cell clear, while 363 squares to 131769 and fills the map.
  for (int r : {200, 260, 300, 362, 363, 100000}) {
    SCOPED_TRACE(r);
    MaskPtr grown(one->expandBy(r));
    EXPECT_EQ(mismatches(*grown,
                         [&](int x, int z) {
                           int64_t dx = torus_delta(x - 40), dz = torus_delta(z - 500);
                           // The product is 64-bit because 100000 squared does not fit in an int.
                           return dx * dx + dz * dz <= int64_t(r) * r;
                         }),
              0);
    MaskPtr hole(one->inverse());
    MaskPtr shrunk(hole->erodeBy(r)), back(grown->inverse());
    // Eroding the complement must equal the complement of the expansion, which checks erodeBy at
    // these radii without a second reference.
    EXPECT_TRUE(same_cells(*shrunk, *back));
  }
}

// One truth table against the per-cell rule, shifted.
void check_truth_table(const BitMap& a, BitMap& b, int flags, int dx, int dz) {
  // The two cells form a bit number, a + 2 * b, into flags. So 8 is a and b, 14 is a or b, and 2
  // is a without b. Cell (x, z) of a meets cell (x - dx, z - dz) of b, meaning that b is moved by
  // (dx, dz).
  auto truth = [&](int x, int z) {
    bool va = a.cell(x, z), vb = b.cell(x - dx, z - dz);
    return ((flags >> (int(va) + 2 * int(vb))) & 1) != 0;
  };
  // The operations are not const members, so the constness is cast away to call them on a.
  BitMap& self = const_cast<BitMap&>(a);
  MaskPtr r(self.bitwise(&b, flags | 0x30, dx, dz));  // higher bits are ignored
  EXPECT_EQ(mismatches(*r, truth), 0);
  int count = 0;
  for (int z = 0; z < MASK_SIDE; z++)
    for (int x = 0; x < MASK_SIDE; x++) count += truth(x, z);
  EXPECT_EQ(self.testMask(&b, flags, dx, dz), count);
  // The in-place form runs on a copy because a is used again for the next flags and shift.
  MaskPtr inPlace(self.makeCopy());
  inPlace->bitwiseInplace(&b, flags, dx, dz);
  EXPECT_TRUE(same_cells(*inPlace, *r));
  MaskPtr moved(b.shiftedCopy(dx, dz));
  EXPECT_EQ(mismatches(*moved, [&](int x, int z) { return b.cell(x - dx, z - dz); }), 0);
}

// Both paths of the whole-mask shift, where the processor has the wide one.
TEST(BitMapModel, ShiftedTruthTables) {
  MaskPtr a = noise_mask(10, 40), b = blob_mask(11, 6, 50);
  // The shifts include none at all, a full turn in x (512), one beyond the side (1000 wraps to
  // 488), multiples of 32 and their neighbours 31 and 33.
  const int shifts[][2] = {{0, 0}, {1, 0}, {0, -1}, {33, 7}, {-300, 1000}, {512, 5}, {31, -32}, {255, 3}, {480, 9}};
  bool wide = mask_use_avx2;
  // Without the wide path both values are false and the narrow one simply runs twice; it is never
  // switched on where it was off.
  for (bool useWide : {false, wide}) {
    mask_use_avx2 = useWide;
    for (int flags = 0; flags < 16; flags++)
      for (const auto& s : shifts) {
        SCOPED_TRACE("flags " + std::to_string(flags) + " shift " + std::to_string(s[0]) + "," + std::to_string(s[1]) +
                     (useWide ? " avx2" : " sse2"));
        check_truth_table(*a, *b, flags, s[0], s[1]);
      }
  }
  // The flag is global, so later tests depend on getting it back.
  mask_use_avx2 = wide;
}

TEST(BitMapModel, OverlapOfShiftedMasks) {
  MaskPtr small1 = blob_mask(20, 2, 14), small2 = blob_mask(21, 3, 10), big = blob_mask(22, 10, 60);
  std::pair<BitMap*, BitMap*> pairs[] = {{small1.get(), small2.get()}, {small1.get(), big.get()}, {big.get(), big.get()}};
  uint64_t seed = 77;
  for (auto [a, b] : pairs)
    for (int k = 0; k < 12; k++) {
      // Shifts run from -1024 to 1023, up to two map sides, and the reference relies on cell()
      // wrapping its coordinates.
      int dx = int(RndGen::next32(seed) % 2048) - 1024, dz = int(RndGen::next32(seed) % 2048) - 1024;
      int count = 0;
      for (int z = 0; z < MASK_SIDE; z++)
        for (int x = 0; x < MASK_SIDE; x++) count += a->cell(x, z) && b->cell(x - dx, z - dz);
      EXPECT_EQ(a->testOverlap(b, dx, dz), count) << dx << "," << dz;
    }
}

// Breadth-first over single cells.
MaskPtr ref_flood(const BitMap& m, int x, int z) {
  MaskPtr out = empty_mask();
  // The fill follows the value of the start cell, so starting on a clear cell gives the connected
  // clear region.
  bool v = m.cell(x, z);
  std::deque<int> queue{pack_cell(x, z)};
  out->put(x, z, true);
  while (!queue.empty()) {
    int p = queue.front();
    queue.pop_front();
    const int next[4] = {pack_cell(cell_x(p) + 1, cell_z(p)), pack_cell(cell_x(p) - 1, cell_z(p)),
                         pack_cell(cell_x(p), cell_z(p) + 1), pack_cell(cell_x(p), cell_z(p) - 1)};
    for (int n : next)
      if (m.cellAt(n) == v && !out->cellAt(n)) {
        // A cell is marked when it is queued, not when it is taken out, so it enters the queue
        // once and the search ends.
        out->put(cell_x(n), cell_z(n), true);
        queue.push_back(n);
      }
  }
  return out;
}

TEST(BitMapModel, FloodFillAndContinuity) {
  for (const ModelMask& mm : MODEL_MASKS) {
    SCOPED_TRACE(mm.name);
    MaskPtr m = mm.make();
    uint64_t seed = 5;
    for (int k = 0; k < 6; k++) {
      int x = int(RndGen::next32(seed) % 512), z = int(RndGen::next32(seed) % 512);
      MaskPtr got(m->floodFillMask(x, z));
      EXPECT_TRUE(same_cells(*got, *ref_flood(*m, x, z))) << x << "," << z;
    }
    int first = m->findPixel(true);
    // The mask is in one piece exactly when the region around one of its set cells is the whole
    // mask. This needs a set cell to start from, which the model masks have.
    EXPECT_EQ(m->isContinuous(), same_cells(*ref_flood(*m, cell_x(first), cell_z(first)), *m));
  }
  MaskPtr ring(BitMap::makeCircle(256, 256, 100)), inner(BitMap::makeCircle(256, 256, 90));
  // Flags 2 keep the ring's cells outside the inner disc, leaving a band with a hole.
  ring->bitwiseInplace(inner.get(), 2, 0, 0);
  EXPECT_TRUE(ring->isContinuous());
  // The moved disc is centred on x = 456 and covers about 366 to 546, wrapping to 34, so it stays
  // clear of the ring at 156 to 356.
  ring->bitwiseInplace(inner.get(), 14, 200, 0);  // a second piece, apart from the ring
  EXPECT_FALSE(ring->isContinuous());
}

// The bounds rule in another form: the rectangle starts at a flagged position and
// is as short as possible; of equally short ones, the first met walking up from
// the first unflagged position above the lowest flagged one.
MaskSpan ref_extent(const bool* flagged) {
  int count = 0;
  for (int i = 0; i < MASK_SIDE; i++) count += flagged[i];
  if (count == 0) return {0, 0};
  if (count == MASK_SIDE) return {0, MASK_SIDE};
  int u = 0;
  while (!flagged[u]) u++;
  // Finds the end of the first flagged run. If that run reaches position 511 the scan stops at
  // 512, which the mask below turns into 0.
  int b0 = u;
  while (b0 < MASK_SIDE && flagged[b0]) b0++;
  b0 &= 511;
  // One longer than any real span, so the first candidate replaces it.
  MaskSpan best{0, MASK_SIDE + 1};
  for (int k = 0; k < MASK_SIDE; k++) {
    // The walk order settles ties. With 0 and 256 flagged it begins at 1, meets 256 first with
    // length 257, and the later start 0 with the same length does not replace it.
    int start = (b0 + k) & 511;
    if (!flagged[start]) continue;
    // Shrinks from a full turn until the last position is flagged; the start is flagged itself, so
    // this stops at 1 at the latest.
    int len = MASK_SIDE;
    while (!flagged[(start + len - 1) & 511]) len--;
    if (len < best.len) best = {start, len};
  }
  return best;
}

TEST(BitMapModel, BoundsAndRadius) {
  for (const ModelMask& mm : MODEL_MASKS) {
    SCOPED_TRACE(mm.name);
    MaskPtr m = mm.make();
    // A few sparse variants: the blobs thinned to one row or column of cells.
    for (int variant = 0; variant < 3; variant++) {
      MaskPtr v(m->makeCopy());
      // Flags 8 keep the part inside a disc that crosses the map edge, which moves the bounds and
      // can make them wrap.
      if (variant == 1) v->bitwiseInplace(MaskPtr(BitMap::makeCircle(500, 30, 90)).get(), 8, 0, 0);
      if (variant == 2) v->bitwiseInplace(MaskPtr(BitMap::makeCircle(100, 480, 40)).get(), 8, 0, 0);
      bool cols[MASK_SIDE] = {}, rows[MASK_SIDE] = {};
      int area = 0;
      for (int z = 0; z < MASK_SIDE; z++)
        for (int x = 0; x < MASK_SIDE; x++)
          if (v->cell(x, z)) cols[x] = rows[z] = true, area++;
      MaskSpan sx = ref_extent(cols), sz = ref_extent(rows);
      // The centre is not wrapped: start 511 with length 2 gives 512. The differences are reduced
      // below instead.
      float cx = float(sx.len) * 0.5f + float(sx.start), cz = float(sz.len) * 0.5f + float(sz.start), best = 0;
      // Coordinates run past 511 when the span wraps, and cell() brings them back onto the map.
      for (int z = sz.start; z < sz.start + sz.len; z++)
        for (int x = sx.start; x < sx.start + sx.len; x++)
          if (v->cell(x, z)) {
            float du = torus_reduce(float(x) - cx), dv = torus_reduce(float(z) - cz);
            best = std::max(best, du * du + dv * dv);
          }
      v->updateBounds();
      EXPECT_EQ(std::tie(v->x0, v->w, v->z0, v->h, v->area), std::tie(sx.start, sx.len, sz.start, sz.len, area));
      // The comparison is exact, so the reference has to do its float arithmetic in a form that
      // gives the same rounding as updateBounds.
      EXPECT_EQ(v->radius, std::sqrt(best));
    }
  }
}

}  // namespace
