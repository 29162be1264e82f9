/*
 * Keeps a scheme's two arrays in step with its rectangle during editing. Both setters grow the
 * rectangle through resize before they store, and trim shrinks it through the same call; resize
 * rebuilds the arrays with reset and brings the overlap back from a copy of the old scheme.
 */
#include "buildingScheme.h"

#include <algorithm>

// Not symmetric, since the order of the turns matters: [1][2], a swapped cell placed with a z
// mirror, is 5, while [2][1] is 3.
const unsigned char tile_flip_matrix[8][8] = {
    {0, 1, 2, 3, 4, 5, 6, 7}, {1, 0, 5, 4, 3, 2, 7, 6}, {2, 3, 0, 1, 6, 7, 4, 5}, {3, 2, 7, 6, 1, 0, 5, 4},
    {4, 5, 6, 7, 0, 1, 2, 3}, {5, 4, 1, 0, 7, 6, 3, 2}, {6, 7, 4, 5, 2, 3, 0, 1}, {7, 6, 3, 2, 5, 4, 1, 0},
};

void BuildingScheme::reset(int nx, int nz, int nw, int nh) {
  x = nx, z = nz, w = nw, h = nh;
  heights.resize((w + 1) * (h + 1));
  heights.zeroFill();
  cells.resize(w * h);
  cells.zeroFill();
}

void BuildingScheme::resize(int x0, int z0, int x1, int z1) {
  int nw = x1 - x0, nh = z1 - z0;
  if (nw < 0 || nh < 0 || (x0 == x && z0 == z && nw == w && nh == h)) return;
  // Must come before reset, which moves the origin and clears both arrays. Going from cells 0 and
  // 1 to the range [1, 4) keeps corners 1 and 2 and cell 1; the rest is 0.
  BuildingScheme old(*this);
  reset(x0, z0, nw, nh);
  for (int cz = std::max(old.z, z0); cz <= std::min(z1, old.z + old.h); cz++)
    for (int cx = std::max(old.x, x0); cx <= std::min(x1, old.x + old.w); cx++)
      heights[(cz - z) * (w + 1) + (cx - x)] = old.getHeight(cx, cz);
  for (int cz = std::max(old.z, z0); cz < std::min(z1, old.z + old.h); cz++)
    for (int cx = std::max(old.x, x0); cx < std::min(x1, old.x + old.w); cx++)
      cells[(cz - z) * w + (cx - x)] = old.getCell(cx, cz);
}

// Without a used cell there is no box: the starting values would make one of
// the rectangle's size (a 0 x 0 scheme grew to 2 x 2 and back on the next
// trim), so a scheme with nothing in it becomes the new, empty one wherever it was.
void BuildingScheme::trim() {
  int minX = w - 1, minZ = h - 1, maxX = 0, maxZ = 0;
  bool used = false;
  for (int row = 0; row < h; row++)
    for (int col = 0; col < w; col++) {
      // Heights do not count as use, so corners away from the used cells are dropped.
      if (!isUsed(cells[row * w + col])) continue;
      used = true;
      minX = std::min(minX, col), minZ = std::min(minZ, row);
      maxX = std::max(maxX, col), maxZ = std::max(maxZ, row);
    }
  // The + 1 makes the end exclusive: at x = 10, used columns 1 to 3 become [11, 14).
  if (used)
    resize(x + minX, z + minZ, x + maxX + 1, z + maxZ + 1);
  else
    reset(0, 0, 0, 0);
}

void BuildingScheme::setCell(int cx, int cz, BuildingCell cell) {
  resize(std::min(cx, x), std::min(cz, z), std::max(x + w, cx + 1), std::max(z + h, cz + 1));
  cells[(cz - z) * w + (cx - x)] = cell;
}

void BuildingScheme::setHeight(int cx, int cz, float height) {
  // No + 1 as in setCell, because a corner may lie on the far edge: starting from cells 0 and 1,
  // corner 4 gives w = 4 but cell 4 gives w = 5.
  resize(std::min(cx, x), std::min(cz, z), std::max(x + w, cx), std::max(z + h, cz));
  heights[(cz - z) * (w + 1) + (cx - x)] = height;
}

BuildingCell BuildingScheme::getCell(int cx, int cz) const {
  if (cx < x || cx >= x + w || cz < z || cz >= z + h) return BuildingCell();
  return cells[(cz - z) * w + (cx - x)];
}

float BuildingScheme::getHeight(int cx, int cz) const {
  if (cx < x || cx > x + w || cz < z || cz > z + h) return 0.0f;
  return heights[(cz - z) * (w + 1) + (cx - x)];
}
