// Point and circle placement: the draws each method takes, replayed from the
// generator's state, the callbacks, and the layouts they produce.
#include <cmath>

#include "maskFixture.h"
#include "physfsScratch.h"

namespace {

// Replays placement through the native entry points, as the script methods do.
struct Placed {
  std::vector<int> points;
  int draws = 0;
};

Placed place_points(BitMap& m, int n) {
  Placed p;
  p.draws = draws_taken([&] {
    DynArray<int> places, pts;
    m.collectPlaces(places, "");
    if (places.empty() || n < 1) return;
    if (n < 50) m.placePointsFew(places, n, pts);
    else m.placePointsMany(places, n, pts);
    p.points.assign(pts.begin(), pts.end());
  });
  return p;
}

Placed place_circles(BitMap& m, std::vector<float> r) {
  Placed p;
  p.draws = draws_taken([&] {
    DynArray<int> places, pts;
    DynArray<float> radii;
    for (float v : r) radii.push(v);
    m.collectPlaces(places, "");
    if (places.empty() || radii.empty()) return;
    m.placeCircleCells(places, radii, pts);
    p.points.assign(pts.begin(), pts.end());
  });
  return p;
}

float clear_distance(const BitMap& m, int cell) {
  int best = 0x7fffffff;
  for (int c = 0; c < MASK_CELLS; c++)
    if (!m.cellAt(c)) best = std::min(best, torus_dist2(c, cell));
  return std::sqrt(float(best));
}

TEST(Placement, CircleDrawCountsAreFixed) {
  MaskPtr disc(BitMap::makeCircle(200, 300, 150));
  const std::vector<std::vector<float>> radii = {{5}, {10, 10}, {20, 4, 9, 30, 2}, {400, 400, 400}};
  for (const auto& r : radii) {
    game_rnd_seed = 1234;
    Placed p = place_circles(*disc, r);
    EXPECT_EQ(p.draws, 41 * int(r.size()) + 100) << r.size();
    ASSERT_EQ(p.points.size(), r.size());
    for (int c : p.points) EXPECT_TRUE(disc->cellAt(c));
  }
  MaskPtr none = empty_mask();
  EXPECT_EQ(place_circles(*none, {3, 4}).draws, 0);
}

TEST(Placement, CirclesFitInsideAndApart) {
  MaskPtr disc(BitMap::makeCircle(100, 100, 120));
  std::vector<float> r = {20, 15, 10, 10};
  game_rnd_seed = 42;
  Placed p = place_circles(*disc, r);
  for (size_t i = 0; i < r.size(); i++) {
    EXPECT_GE(clear_distance(*disc, p.points[i]), r[i]) << i;
    for (size_t j = i + 1; j < r.size(); j++)
      EXPECT_GE(std::sqrt(float(torus_dist2(p.points[i], p.points[j]))), r[i] + r[j]) << i << "," << j;
  }
}

TEST(Placement, PointDrawsChooseTheMethod) {
  MaskPtr blob = blob_mask(30, 5, 70);
  game_rnd_seed = 8;
  Placed one = place_points(*blob, 1);
  EXPECT_EQ(one.draws, 1);
  ASSERT_EQ(one.points.size(), 1u);
  EXPECT_TRUE(blob->cellAt(one.points[0]));
  // Farthest-point sampling draws once; the closest-pair method once per start
  // point, once per search and once per attempt (10 n attempts).
  Placed many = place_points(*blob, 50);
  EXPECT_EQ(many.draws, 1);
  Placed few = place_points(*blob, 49);
  EXPECT_GT(few.draws, 49 + 490);
  EXPECT_LE(few.draws, 49 + 2 * 490);
  for (const Placed* p : {&many, &few})
    for (int c : p->points) EXPECT_TRUE(blob->cellAt(c));
}

TEST(Placement, OneCellReportsItForEveryPoint) {
  MaskPtr m = empty_mask();
  m->set(-3, 700, true);
  for (int n : {5, 60}) {
    Placed p = place_points(*m, n);
    EXPECT_EQ(p.points, std::vector<int>(size_t(n), pack_cell(509, 188))) << n;
  }
}

// Farthest-point sampling: every new point is a place farthest from the points so
// far (on a convex region the grown distance map is the exact one).
TEST(Placement, ManyPointsSpreadFarthestFirst) {
  MaskPtr square = empty_mask();
  for (int z = 100; z < 160; z++)
    for (int x = 200; x < 260; x++) square->set(x, z, true);
  game_rnd_seed = 3;
  Placed p = place_points(*square, 60);
  ASSERT_EQ(p.points.size(), 60u);
  for (size_t k = 1; k < p.points.size(); k++) {
    auto nearest = [&](int c) {
      int d = 0x7fffffff;
      for (size_t i = 0; i < k; i++) d = std::min(d, torus_dist2(c, p.points[i]));
      return d;
    };
    int best = 0;
    for (int c = 0; c < MASK_CELLS; c++)
      if (square->cellAt(c)) best = std::max(best, nearest(c));
    EXPECT_EQ(nearest(p.points[k]), best) << k;
  }
}

// The closest-pair method moves points apart: the closest pair of the result is
// much farther apart than the start positions' closest pair.
TEST(Placement, FewPointsMoveApart) {
  MaskPtr full = full_mask();
  game_rnd_seed = 17;
  Placed p = place_points(*full, 12);
  int closest = 0x7fffffff;
  for (size_t i = 0; i < p.points.size(); i++)
    for (size_t j = i + 1; j < p.points.size(); j++) closest = std::min(closest, torus_dist2(p.points[i], p.points[j]));
  // 12 points on the torus can be kept about 130 cells apart; random ones rarely are.
  EXPECT_GT(closest, 60 * 60);
}

}  // namespace
