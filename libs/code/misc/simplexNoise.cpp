// 4D simplex noise after Stefan Gustavson's 2005 reference ("Simplex noise
// demystified"), in single precision, with the grid's own `int_floor` for the cell
// corner. The lookup table turns the six pairwise comparisons of the cell offsets
// into the rank of each axis, which orders the traversal of the simplex corners.
#include <cmath>
#include <cstdint>

#include "misc/qy_noise.h"
#include "misc/qy_rounding.h"

namespace {

const signed char grad4[32][4] = {
    {0, 1, 1, 1},  {0, 1, 1, -1},  {0, 1, -1, 1},  {0, 1, -1, -1},  {0, -1, 1, 1},  {0, -1, 1, -1},  {0, -1, -1, 1},  {0, -1, -1, -1},
    {1, 0, 1, 1},  {1, 0, 1, -1},  {1, 0, -1, 1},  {1, 0, -1, -1},  {-1, 0, 1, 1},  {-1, 0, 1, -1},  {-1, 0, -1, 1},  {-1, 0, -1, -1},
    {1, 1, 0, 1},  {1, 1, 0, -1},  {1, -1, 0, 1},  {1, -1, 0, -1},  {-1, 1, 0, 1},  {-1, 1, 0, -1},  {-1, -1, 0, 1},  {-1, -1, 0, -1},
    {1, 1, 1, 0},  {1, 1, -1, 0},  {1, -1, 1, 0},  {1, -1, -1, 0},  {-1, 1, 1, 0},  {-1, 1, -1, 0},  {-1, -1, 1, 0},  {-1, -1, -1, 0},
};

const unsigned char simplex_table[64][4] = {
    {0, 1, 2, 3}, {0, 1, 3, 2}, {0, 0, 0, 0}, {0, 2, 3, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 2, 3, 0},
    {0, 2, 1, 3}, {0, 0, 0, 0}, {0, 3, 1, 2}, {0, 3, 2, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 3, 2, 0},
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
    {1, 2, 0, 3}, {0, 0, 0, 0}, {1, 3, 0, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {2, 3, 0, 1}, {2, 3, 1, 0},
    {1, 0, 2, 3}, {1, 0, 3, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {2, 0, 3, 1}, {0, 0, 0, 0}, {2, 1, 3, 0},
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
    {2, 0, 1, 3}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {3, 0, 1, 2}, {3, 0, 2, 1}, {0, 0, 0, 0}, {3, 1, 2, 0},
    {2, 1, 0, 3}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {3, 1, 0, 2}, {0, 0, 0, 0}, {3, 2, 0, 1}, {3, 2, 1, 0},
};

constexpr float F4 = 0.309017f;      // (sqrt(5) - 1) / 4
constexpr float G4 = 0.1381966f;     // (5 - sqrt(5)) / 20
constexpr float G4x2 = 0.2763932f;
constexpr float G4x3 = 0.41458982f;
constexpr float LAST = 0.4472136f;   // 1 - 4 * G4
constexpr float CELL_LIMIT = 2147483648.0f;  // 2^31

struct Corner {
  float d[4];
  int gi;
};

float contribution(const Corner& c) {
  float t = 0.6f - c.d[0] * c.d[0] - c.d[1] * c.d[1] - c.d[2] * c.d[2] - c.d[3] * c.d[3];
  if (t < 0) return 0.0f;
  const signed char* g = grad4[c.gi];
  t *= t;
  return t * t * (g[0] * c.d[0] + g[1] * c.d[1] + g[2] * c.d[2] + g[3] * c.d[3]);
}

int gradient_index(const NoiseContext& ctx, const int cell[4], const int off[4]) {
  const uint8_t* p = ctx.perm;
  int i = (cell[0] + off[0]) & 255, j = (cell[1] + off[1]) & 255;
  int k = (cell[2] + off[2]) & 255, l = (cell[3] + off[3]) & 255;
  return p[i + p[j + p[k + p[l]]]] & 31;
}

}  // namespace

// Skewed coordinates outside the int range (NaN too) have no cell: 0.
float noise4(const NoiseContext& ctx, float x, float y, float z, float w) {
  float s = (x + y + z + w) * F4;
  const float skewed[4] = {x + s, y + s, z + s, w + s};
  for (float v : skewed)
    if (!(std::fabs(v) < CELL_LIMIT)) return 0.0f;
  int cell[4] = {int_floor(skewed[0]), int_floor(skewed[1]), int_floor(skewed[2]), int_floor(skewed[3])};
  // Summed wide: four cells near the limit overflow an int.
  float t = float(int64_t(cell[0]) + cell[1] + cell[2] + cell[3]) * G4;
  float d0[4] = {x - (float(cell[0]) - t), y - (float(cell[1]) - t), z - (float(cell[2]) - t),
                 w - (float(cell[3]) - t)};

  int c = (d0[0] > d0[1] ? 32 : 0) + (d0[0] > d0[2] ? 16 : 0) + (d0[1] > d0[2] ? 8 : 0) +
          (d0[0] > d0[3] ? 4 : 0) + (d0[1] > d0[3] ? 2 : 0) + (d0[2] > d0[3] ? 1 : 0);
  const unsigned char* rank = simplex_table[c];

  // Corners 1..3 step along the axes in rank order; corner 4 is the far corner.
  const float bias[3] = {G4, G4x2, G4x3};
  Corner corners[5];
  int zero[4] = {0, 0, 0, 0};
  corners[0] = {{d0[0], d0[1], d0[2], d0[3]}, gradient_index(ctx, cell, zero)};
  for (int n = 1; n <= 3; n++) {
    int off[4];
    for (int a = 0; a < 4; a++) off[a] = rank[a] >= 4 - n ? 1 : 0;
    Corner& cn = corners[n];
    for (int a = 0; a < 4; a++) cn.d[a] = d0[a] - float(off[a]) + bias[n - 1];
    cn.gi = gradient_index(ctx, cell, off);
  }
  int one[4] = {1, 1, 1, 1};
  corners[4] = {{d0[0] - LAST, d0[1] - LAST, d0[2] - LAST, d0[3] - LAST}, gradient_index(ctx, cell, one)};

  float n0 = contribution(corners[0]), n1 = contribution(corners[1]), n2 = contribution(corners[2]);
  float n3 = contribution(corners[3]), n4 = contribution(corners[4]);
  return 27.0f * (n0 + n1 + n2 + n3 + n4);
}
