// voronoiMosaic: one least-squares plane of the mask's values per Voronoi cell,
// rendered with a blend across the cell borders.
#include <cmath>

#include "cont/qy_dynArray.h"
#include "genCommon.h"
#include "hmapMask.h"
#include "misc/qy_noise.h"
#include "misc/qy_profiler.h"
#include "scriptAlloc.h"

namespace {

// Per-region record of the least-squares fit. The s-prefixed fields sum products of offsets from
// the means, so they can be filled only once x, v and z have been turned from sums into means. gx
// and gz are the resulting slopes along x and z.
struct MosaicCell {
  float x, v, z;  // sums during the first pass, then means
  double count;
  double sxx, szz, sxz, sxv, szv;
  float gx, gz;
};

struct Mosaic {
  int tile;
  float s;

  // The two nearest feature points' records and squared distances.
  void near2(int x, int z, int rec[2], float d2[2]) const {
    float dist2[4];
    int ids[4];
    tiled_voronoi_noise2_near4(game_noise, float(x) * s, float(z) * s, tile, dist2, ids, nullptr);
    // An id packs two grid coordinates in its high and low halves; they become a row-major record
    // number. With tile 8, halves 2 and 3 give record 19.
    for (int k = 0; k < 2; k++) rec[k] = tile * (ids[k] >> 16) + (ids[k] & 0xFFFF), d2[k] = dist2[k];
  }
};

// Means that stay consistent for a cell lying across the map edge: each new
// point is added as the running mean plus its reduced offset from it.
void accumulate_means(const HmapMask& src, const int* recOf, MosaicCell* cells) {
  for (int i = 0; i < MASK_CELLS; i++) {
    MosaicCell& c = cells[recOf[i]];
    float px = float(cell_x(i)), pv = src.values[i], pz = float(cell_z(i));
    if (c.count == 0) {
      c.x = px, c.v = pv, c.z = pz;
    } else {
      float mx = float(c.x / c.count), mv = float(c.v / c.count), mz = float(c.z / c.count);
      // Adding the nearest wrapped image keeps a region across the edge together. Columns 510 then
      // 2 sum to 510 + 514, a mean of 512, which is column 0 once reduced; plain averaging would
      // give 256, half a map away.
      c.x += mx + torus_reduce(px - mx);
      c.v += mv + (pv - mv);
      c.z += mz + torus_reduce(pz - mz);
    }
    c.count += 1;
  }
}

// Three passes whose order matters: finish the means, sum the offset products around them, then
// solve the 2 x 2 normal equations of each region for its slopes.
void fit_planes(const HmapMask& src, const int* recOf, MosaicCell* cells, int n) {
  for (int r = 0; r < n; r++) {
    MosaicCell& c = cells[r];
    if (c.count > 0) c.x = float(c.x / c.count), c.v = float(c.v / c.count), c.z = float(c.z / c.count);
  }
  for (int i = 0; i < MASK_CELLS; i++) {
    MosaicCell& c = cells[recOf[i]];
    double dx = torus_reduce(float(cell_x(i)) - c.x), dz = torus_reduce(float(cell_z(i)) - c.z);
    double dv = src.values[i] - c.v;
    c.sxx += dx * dx, c.szz += dz * dz, c.sxz += dz * dx, c.sxv += dv * dx, c.szv += dv * dz;
  }
  for (int r = 0; r < n; r++) {
    MosaicCell& c = cells[r];
    double det = c.sxx * c.szz - c.sxz * c.sxz;
    // A single cell or cells in one straight line do not determine a plane. Such a region keeps
    // its zero slopes and renders flat at its mean value.
    if (c.count == 0 || std::fabs(det) < 1e-6) continue;
    c.gx = float((c.sxv * c.szz - c.szv * c.sxz) / det);
    c.gz = float((c.szv * c.sxx - c.sxv * c.sxz) / det);
  }
}

}  // namespace

HmapMask* HmapMask::voronoiMosaic(int tile, float flatten, float blend) {
  if (tile < 1) throw sqbind::SquirrelError("tile must be positive in voronoiMosaic()");
  ProfilerBlock block("HmapMask::voronoiMosaic", 0);
  const Mosaic mosaic{std::min(tile, 512), float(std::min(tile, 512)) / 512.0f};
  const int n = mosaic.tile * mosaic.tile;
  DynArray<MosaicCell> cells;
  resize_or_throw(cells, n, "not enough memory in voronoiMosaic()");
  // The fit depends on this zero fill: a zero count marks a region's first point, the sums start
  // from it, and skipped regions keep it as their slope.
  memset(cells.data, 0, sizeof(MosaicCell) * size_t(n));
  DynArray<int> recOf;
  resize_or_throw(recOf, MASK_CELLS, "not enough memory in voronoiMosaic()");
  for_gen_rows([&](int z0, int z1) {
    // Workers may share recOf because each writes just the entries of its own rows. The
    // accumulation below stays serial, since cells from different rows add to the same record.
    for (int i = z0 << 9; i < z1 << 9; i++) {
      int rec[2];
      float d2[2];
      mosaic.near2(cell_x(i), cell_z(i), rec, d2);
      recOf[i] = rec[0];
    }
  });
  accumulate_means(*this, recOf.data, cells.data);
  fit_planes(*this, recOf.data, cells.data, n);
  auto plane = [&](const MosaicCell& c, int x, int z) {
    float dx = torus_reduce(float(x) - c.x), dz = torus_reduce(float(z) - c.z);
    // A flatten of 0 keeps the fitted slope and 1 leaves just the region's mean.
    return (c.gx * dx + c.gz * dz) * (1.0f - flatten) + c.v;
  };
  auto* out = new HmapMask(0.0f);
  for_gen_rows([&](int z0, int z1) {
    for (int z = z0; z < z1; z++)
      for (int x = 0; x < MASK_SIDE; x++) {
        int rec[2];
        float d2[2];
        mosaic.near2(x, z, rec, d2);
        float a = plane(cells[rec[0]], x, z);
        // Difference of the distances to the two nearest points, divided by the scale to turn it
        // back into map cells. It is 0 on a border and grows inwards.
        float o = (std::sqrt(d2[1]) - std::sqrt(d2[0])) / mosaic.s;
        // The neighbour's weight falls from one half at the border to zero at o = blend, so both
        // sides meet at the same average. With blend 8 and o 4 it is 0.25. A blend of zero or less
        // never reaches the division.
        out->values[(z << 9) | x] = blend > o ? a + (plane(cells[rec[1]], x, z) - a) * (0.5f - 0.5f / blend * o) : a;
      }
  });
  return out;
}
