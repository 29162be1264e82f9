// Tiling cellular noise: one jittered feature point per unit cell, cells taken
// modulo the period, and the 3 x 3 cells around the sample visited row by row.
#include "misc/qy_fatal.h"
#include "misc/qy_noise.h"
#include "misc/qy_rounding.h"

namespace {

struct CellPoint {
  Point2 p;
  int id;
};

// Visit n = 3 * (dy + 1) + (dx + 1) of the cells around (x, y).
template <class Visit>
void visit_cells(const NoiseContext& ctx, float x, float y, int period, Visit visit) {
  ASSERT(period>0);
  int xi = int_floor(x), yi = int_floor(y);
  float fx = x - float(xi), fy = y - float(yi);
  for (int dy = -1; dy <= 1; dy++)
    for (int dx = -1; dx <= 1; dx++) {
      int cx = pos_mod(xi + dx, period), cy = pos_mod(yi + dy, period);
      int h = ctx.perm[ctx.perm[cy & 255] + (cx & 255)];
      Point2 p = {float(dx) + ctx.rnd[2 * h] - fx, float(dy) + ctx.rnd[2 * h + 1] - fy};
      visit(CellPoint{p, int(unsigned(cy) << 16 | unsigned(cx))});
    }
}

}  // namespace

void tiled_voronoi_noise2_all9(const NoiseContext& ctx, float x, float y, int period, Point2 points[9], int ids[9]) {
  int n = 0;
  visit_cells(ctx, x, y, period, [&](const CellPoint& c) {
    if (points) points[n] = c.p;
    if (ids) ids[n] = c.id;
    n++;
  });
}

void tiled_voronoi_noise2_near4(const NoiseContext& ctx, float x, float y, int period, float dist2[4], int ids[4],
                                Point2 points[4]) {
  float best_d[4];
  CellPoint best[4];
  int kept = 0;
  visit_cells(ctx, x, y, period, [&](const CellPoint& c) {
    float d = c.p.x * c.p.x + c.p.y * c.p.y;
    int at = 0;
    while (at < kept && !(best_d[at] > d)) at++;
    if (at == 4) return;
    for (int i = (kept < 4 ? kept : 3); i > at; i--) best_d[i] = best_d[i - 1], best[i] = best[i - 1];
    best_d[at] = d;
    best[at] = c;
    if (kept < 4) kept++;
  });
  for (int i = 0; i < 4; i++) {
    if (dist2) dist2[i] = best_d[i];
    if (ids) ids[i] = best[i].id;
    if (points) points[i] = best[i].p;
  }
}
