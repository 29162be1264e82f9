// k-means construction of a ball collider. The centres live as four-lane
// columns (x, y and z of four centres per vector), so the nearest-centre search
// takes four distances per step with no branch; padding centres lie so far away
// that they never win.
#include <algorithm>
#include <cfloat>

#include "ballCollider.h"
#include "misc/qy_geometry.h"
#include "misc/qy_random.h"

namespace {

const int MAX_BALLS = 256;

struct CentreColumns {
  DynArray<__m128> x, y, z;  // four centres per element
  int k = 0;

  explicit CentreColumns(int count) : k(count) {
    int groups = (count + 3) / 4;
    for (DynArray<__m128>* c : {&x, &y, &z}) {
      c->resize(groups);
      for (__m128& v : *c) v = _mm_set1_ps(FLT_MAX);
    }
  }
  void set(int i, __m128 c) {
    reinterpret_cast<float*>(x.data)[i] = getx(c);
    reinterpret_cast<float*>(y.data)[i] = gety(c);
    reinterpret_cast<float*>(z.data)[i] = getz(c);
  }
};

// The nearest centre by squared distance over x, y and z; of equal distances
// the lowest index wins.
int nearest_centre(const CentreColumns& c, __m128 p) {
  __m128 px = splat_x(p), py = splat_y(p), pz = splat_z(p);
  __m128 best = _mm_set1_ps(__builtin_inff());
  __m128i bestIndex = _mm_setzero_si128(), index = _mm_setr_epi32(0, 1, 2, 3);
  const __m128i four = _mm_set1_epi32(4);
  for (int g = 0; g < c.x.num; g++) {
    __m128 dx = c.x[g] - px, dy = c.y[g] - py, dz = c.z[g] - pz;
    __m128 d = dx * dx + dy * dy + dz * dz;
    __m128 closer = vcmp_lt(d, best);
    best = select_lanes(closer, d, best);
    bestIndex = _mm_castps_si128(select_lanes(closer, _mm_castsi128_ps(index), _mm_castsi128_ps(bestIndex)));
    index = _mm_add_epi32(index, four);
  }
  alignas(16) float dist[4];
  alignas(16) int idx[4];
  _mm_store_ps(dist, best);
  _mm_store_si128(reinterpret_cast<__m128i*>(idx), bestIndex);
  int win = 0;
  for (int l = 1; l < 4; l++)
    if (dist[l] < dist[win] || (dist[l] == dist[win] && idx[l] < idx[win])) win = l;
  return idx[win];
}

// xorshift64* seeded from k * N alone, so the same input gives the same collider.
void draw_initial_centres(GenSlice<__m128> points, int k, CentreColumns& centres) {
  int n = points.num;
  uint64_t state = uint64_t(int64_t(int32_t(uint32_t(k) * uint32_t(n))));
  if (state == 0) state = 1;
  for (int i = 0; i < k; i++) {
    uint32_t r = RndGen::next32(state);
    int j = i + int((uint64_t(n - i) * r) >> 32);
    std::swap(points[i], points[j]);
    centres.set(i, points[i]);
  }
}

void kmeans_step(GenSlice<__m128> points, CentreColumns& centres, DynArray<__m128>& sums) {
  for (__m128& s : sums) s = vzero();
  __m128 one = make_vec4(0, 0, 0, 1);
  __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  for (__m128 p : points) sums[nearest_centre(centres, p)] += vand(p, xyz) + one;
  for (int g = 0; g < centres.k; g++) centres.set(g, sums[g] / vmax(splat_w(sums[g]), _mm_set1_ps(1.0f)));
}

// Points grouped by their nearest centre (a counting sort: the order within a
// cluster does not matter), then one bounding sphere per cluster.
void fill_balls(GenSlice<__m128> points, const CentreColumns& centres, DynArray<__m128>& balls) {
  int k = centres.k;
  DynArray<int> cluster, start;
  cluster.resize(points.num);
  start.resize(k + 1);
  for (int i = 0; i < points.num; i++) start[(cluster[i] = nearest_centre(centres, points[i])) + 1]++;
  for (int g = 0; g < k; g++) start[g + 1] += start[g];
  DynArray<__m128> sorted;
  sorted.resize(points.num);
  DynArray<int> next;
  next.setFrom(start.data, k);
  for (int i = 0; i < points.num; i++) sorted[next[cluster[i]]++] = points[i];
  balls.resize(k);
  for (int g = 0; g < k; g++) balls[g] = compute_bounding_sphere(sorted.data + start[g], start[g + 1] - start[g]);
}

}  // namespace

BallCollider* create_ball_collider(const GenSlice<__m128>& points, int numBalls, int iterations) {
  int k = std::min(std::clamp(numBalls, 1, MAX_BALLS), points.num);
  BallCollider* collider = new BallCollider;
  if (k == 0) return collider;
  CentreColumns centres(k);
  draw_initial_centres(points, k, centres);
  DynArray<__m128> sums;
  sums.resize(k);
  for (int it = 0; it < iterations; it++) kmeans_step(points, centres, sums);
  fill_balls(points, centres, collider->balls);
  return collider;
}
