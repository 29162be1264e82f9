// Disc erosion and dilation by row runs.
//
// The disc of radius r is, for each row offset oz, the run of columns
// |ox| <= hw(oz) = floor(sqrt(r² - oz²)). So expand(M) row z is the OR over oz
// of row z + oz of M dilated along x by hw(oz), and erode the AND of the eroded
// rows. The runs are made one column at a time (a whole-row funnel shift by one
// each way) while oz walks from the edge of the disc to its centre, hw growing,
// and each level is combined into the result word by word. This sets exactly the
// cells of the per-cell disc test. On the torus only offsets up to 256 are
// distinct, so larger radii cost no more than r = 256.
#include <cmath>
#include <cstring>
#include <memory>

#include "bitMap.h"
#include "misc/qy_profiler.h"
#include "misc/qy_utils.h"

namespace {

// floor(sqrt(r² - oz²)) for 0 <= oz <= r.
int half_width(int r, int oz) {
  int64_t rem = int64_t(r) * r - int64_t(oz) * oz;
  int64_t h = int64_t(std::sqrt(double(rem)));
  while (h * h > rem) h--;
  while ((h + 1) * (h + 1) <= rem) h++;
  return int(h);
}

// Every row widened (grow) or narrowed by one column each way, cyclically.
void step_rows(uint32_t* bits, bool grow) {
  for (int z = 0; z < MASK_SIDE; z++) {
    uint32_t* r = bits + (z << 4);
    uint32_t w[MASK_ROW_WORDS];
    memcpy(w, r, sizeof(w));
    for (int i = 0; i < MASK_ROW_WORDS; i++) {
      uint32_t up = (w[i] << 1) | (w[(i - 1) & 15] >> 31);
      uint32_t down = (w[i] >> 1) | (w[(i + 1) & 15] << 31);
      r[i] = grow ? w[i] | up | down : w[i] & up & down;
    }
  }
}

// out row z op= level row z + oz, for every z.
void combine_rows(uint32_t* out, const uint32_t* level, int oz, bool grow) {
  for (int z = 0; z < MASK_SIDE; z++) {
    const uint32_t* src = level + (((z + oz) & 511) << 4);
    uint32_t* dst = out + (z << 4);
    for (int i = 0; i < MASK_ROW_WORDS; i++) dst[i] = grow ? dst[i] | src[i] : dst[i] & src[i];
  }
}

BitMap* morph(const BitMap& m, int r, bool grow) {
  ProfilerBlock block(grow ? "BitMap::expand" : "BitMap::erode", 0);
  char name[32];
  sformat(name, grow ? "expand(%d)" : "erode(%d)", r);
  ProfilerBlock inner(name, 0);
  std::unique_ptr<BitMap> out(new BitMap(grow ? 0u : ~0u)), level(new BitMap(m));
  int reach = r < MASK_SIDE / 2 ? r : MASK_SIDE / 2;
  int width = 0;
  for (int oz = reach; oz >= 0; oz--) {
    int hw = half_width(r, oz);
    for (; width < hw && width < MASK_SIDE / 2; width++) step_rows(level->bits, grow);
    combine_rows(out->bits, level->bits, oz, grow);
    if (oz) combine_rows(out->bits, level->bits, -oz, grow);
  }
  return out.release();
}

int radius_argument(SQVM* vm) { return sq_gettop(vm) >= 2 ? sqbind::get<int>(vm, 2) : 1; }

}  // namespace

BitMap* BitMap::erodeBy(int r) { return r < 1 ? new BitMap(*this) : morph(*this, r, false); }

BitMap* BitMap::expandBy(int r) { return r < 1 ? new BitMap(*this) : morph(*this, r, true); }

BitMap* BitMap::erode(SQVM* vm) { return erodeBy(radius_argument(vm)); }

BitMap* BitMap::expand(SQVM* vm) { return expandBy(radius_argument(vm)); }
