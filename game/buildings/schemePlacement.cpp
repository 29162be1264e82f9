// Placement mirrors cells about the origin line (-c - 1) but corners about the
// origin itself (-c), so a mirrored cell keeps its own four corners.
#include "buildingScheme.h"

static bool is_placed(BuildingCell c) { return (c.raw & BUILDING_PLACED_MASK) != 0; }

void BuildingScheme::apply(int px, int pz, int orient, float dy, const CellFn& setCellFn,
                           const HeightFn& setHeightFn) const {
  // Bit 0 of orient swaps the axes, bit 1 mirrors z and bit 2 mirrors x; higher bits are dropped.
  orient &= 7;
  bool swap = orient & 1;
  for (int row = 0; row < h; row++)
    for (int col = 0; col < w; col++) {
      BuildingCell c = cells[row * w + col];
      if (!is_placed(c)) continue;
      int cx = x + col, cz = z + row;
      int mx = orient & 4 ? -cx - 1 : cx, mz = orient & 2 ? -cz - 1 : cz;
      // The low three bits pick the tile's own orientation through the table, while the other bits
      // pass through unchanged.
      BuildingCell placed((c.raw & ~7u) | tile_flip_matrix[c.raw & 7][orient]);
      // Mirroring comes before the swap: with orient 5, cell (2, 0) mirrors to x = -3 and lands at
      // px + 0, pz - 3.
      setCellFn(px + (swap ? mz : mx), pz + (swap ? mx : mz), placed);
    }
  auto placed_cell = [&](int col, int row) {
    return col >= 0 && col < w && row >= 0 && row < h && is_placed(cells[row * w + col]);
  };
  for (int row = 0; row <= h; row++)
    for (int col = 0; col <= w; col++) {
      // A corner is written when at least one of the four cells around it is placed.
      if (!placed_cell(col, row) && !placed_cell(col - 1, row) && !placed_cell(col - 1, row - 1) &&
          !placed_cell(col, row - 1))
        continue;
      int cx = x + col, cz = z + row;
      int mx = orient & 4 ? -cx : cx, mz = orient & 2 ? -cz : cz;
      setHeightFn(px + (swap ? mz : mx), pz + (swap ? mx : mz), heights[row * (w + 1) + col] + dy);
    }
}
