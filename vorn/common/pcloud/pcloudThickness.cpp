// Thickness: for every point, the radius of the largest empty ball touching it
// from the inner side of its normal, counting only points within 45 degrees of
// the inward direction. A sphere tree over the positions (split at the box
// middle of the widest axis, leaves of at most 75 points) is pruned by the
// current best ball. Every value is computed by the same single-precision
// operations in a fixed order (leaves four lanes at a time, no fused or
// reassociated steps), so every build type gives the same bits.
#include <cmath>
#include <cstring>

#include "misc/qy_log.h"
#include "misc/qy_profiler.h"
#include "misc/qy_time.h"
#include "pcloud.h"

namespace {

constexpr int LEAF_POINTS = 75;

struct Vec3 {
  float x, y, z;
};

struct TreeNode {
  Vec3 c;
  float r;
  int first, count;  // the node's run of the permuted index list
  int child[2];      // -1 in leaves
};

struct SphereTree {
  const Vec3* pos;
  DynArray<int> index;  // point numbers, permuted so every node's points are one run
  DynArray<TreeNode> nodes;
  // Coordinates in index order, so a leaf reads one run of memory four points
  // at a time; padded by three so the last group may read past the end.
  DynArray<float> lx, ly, lz;

  float coord(int point, int axis) const { return (&pos[point].x)[axis]; }
  int build(int first, int count);
  int bound(TreeNode& n) const;
  int partition(int first, int count, int axis, float mid);
};

// Sets the node's sphere; returns the split axis, the widest (x, then y, then z on ties).
int SphereTree::bound(TreeNode& n) const {
  Vec3 lo = pos[index[n.first]], hi = lo;
  for (int k = n.first; k < n.first + n.count; k++) {
    const Vec3& p = pos[index[k]];
    lo = {p.x < lo.x ? p.x : lo.x, p.y < lo.y ? p.y : lo.y, p.z < lo.z ? p.z : lo.z};
    hi = {p.x > hi.x ? p.x : hi.x, p.y > hi.y ? p.y : hi.y, p.z > hi.z ? p.z : hi.z};
  }
  n.c = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
  float far2 = 0;
  for (int k = n.first; k < n.first + n.count; k++) {
    const Vec3& p = pos[index[k]];
    float dx = p.x - n.c.x, dy = p.y - n.c.y, dz = p.z - n.c.z;
    float d2 = dx * dx + dy * dy + dz * dz;
    if (d2 > far2) far2 = d2;
  }
  n.r = 1.01f * sqrtf(far2);
  float ex = hi.x - lo.x, ey = hi.y - lo.y, ez = hi.z - lo.z;
  return ex >= ey && ex >= ez ? 0 : ey >= ez ? 1 : 2;
}

// The points below mid first; returns how many there are.
int SphereTree::partition(int first, int count, int axis, float mid) {
  int* idx = index.data + first;
  int h = 0;
  for (int k = 0; k < count; k++) h += coord(idx[k], axis) < mid;
  for (int o = 0, k = h; o < h;) {
    if (coord(idx[o], axis) < mid) {
      o++;
    } else {
      int t = idx[o];
      idx[o] = idx[k];
      idx[k] = t;
      k++;
    }
  }
  return h;
}

int SphereTree::build(int first, int count) {
  int self = nodes.size();
  TreeNode n{};
  n.first = first;
  n.count = count;
  int axis = bound(n);
  n.child[0] = n.child[1] = -1;
  nodes.push(n);
  int h = partition(first, count, axis, (&n.c.x)[axis]);
  if (h > 0 && h < count && count > LEAF_POINTS) {
    int a = build(first, h);
    int b = build(first + h, count - h);
    nodes[self].child[0] = a;
    nodes[self].child[1] = b;
  }
  return self;
}

struct Ray {
  Vec3 o, d;
  int self;  // the point's slot in the index order
  float t;
};

// Four points at a time with the same operations as one at a time; the lanes
// that pass the cone test are then taken in order against the current t.
void search_leaf(const SphereTree& tree, const TreeNode& n, Ray& ray) {
  const __m128 ox = _mm_set1_ps(ray.o.x), oy = _mm_set1_ps(ray.o.y), oz = _mm_set1_ps(ray.o.z);
  const __m128 dx = _mm_set1_ps(ray.d.x), dy = _mm_set1_ps(ray.d.y), dz = _mm_set1_ps(ray.d.z);
  const __m128 zero = _mm_setzero_ps();
  int end = n.first + n.count;
  for (int k = n.first; k < end; k += 4) {
    __m128 ax = _mm_sub_ps(_mm_loadu_ps(tree.lx.data + k), ox);
    __m128 ay = _mm_sub_ps(_mm_loadu_ps(tree.ly.data + k), oy);
    __m128 az = _mm_sub_ps(_mm_loadu_ps(tree.lz.data + k), oz);
    __m128 g = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, dx), _mm_mul_ps(ay, dy)), _mm_mul_ps(az, dz));
    __m128 a2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, ax), _mm_mul_ps(ay, ay)), _mm_mul_ps(az, az));
    __m128 gg = _mm_mul_ps(g, g);
    __m128 in = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(g, zero), _mm_cmplt_ps(g, _mm_set1_ps(ray.t))),
                           _mm_cmpngt_ps(_mm_sub_ps(a2, gg), gg));
    int lanes = _mm_movemask_ps(in);
    if (end - k < 4) lanes &= (1 << (end - k)) - 1;
    if (unsigned(ray.self - k) < 4) lanes &= ~(1 << (ray.self - k));
    if (!lanes) continue;
    float gs[4], a2s[4];
    _mm_storeu_ps(gs, g);
    _mm_storeu_ps(a2s, a2);
    for (; lanes; lanes &= lanes - 1) {
      int l = __builtin_ctz(unsigned(lanes));
      if (!(gs[l] < ray.t)) continue;
      float cand = a2s[l] / (2 * gs[l]);
      if (cand <= ray.t) ray.t = cand;
    }
  }
}

// For two nodes at once (lanes 0 and 1 of the result): whether the search
// enters them. The first half is the rule itself: the node's sphere reaches the
// current ball of radius t centred at o + t d, with the same single-precision
// operations a scalar test would use. The second half prunes further: a point
// can only be taken when it lies in the 45-degree cone and at a depth 0 < G < t
// along the ray (its ball is then inside the current one), so a sphere missing
// that truncated cone holds nothing to take and skipping it changes no result.
// That test compares squares (no square roots) on a radius widened well past
// rounding, so it errs only towards entering.
int enter_mask(const TreeNode& a, const TreeNode& b, const Ray& ray) {
  __m128 cx = _mm_loadu_ps(&a.c.x), cy = _mm_loadu_ps(&b.c.x), cz = _mm_setzero_ps(), r = _mm_setzero_ps();
  _MM_TRANSPOSE4_PS(cx, cy, cz, r);
  const __m128 t = _mm_set1_ps(ray.t), zero = _mm_setzero_ps();
  const __m128 ox = _mm_set1_ps(ray.o.x), oy = _mm_set1_ps(ray.o.y), oz = _mm_set1_ps(ray.o.z);
  const __m128 dx = _mm_set1_ps(ray.d.x), dy = _mm_set1_ps(ray.d.y), dz = _mm_set1_ps(ray.d.z);
  __m128 ex = _mm_sub_ps(_mm_add_ps(ox, _mm_mul_ps(t, dx)), cx);
  __m128 ey = _mm_sub_ps(_mm_add_ps(oy, _mm_mul_ps(t, dy)), cy);
  __m128 ez = _mm_sub_ps(_mm_add_ps(oz, _mm_mul_ps(t, dz)), cz);
  __m128 s = _mm_add_ps(r, t);
  __m128 e2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey)), _mm_mul_ps(ez, ez));
  __m128 reach = _mm_cmpge_ps(_mm_mul_ps(s, s), e2);

  __m128 vx = _mm_sub_ps(cx, ox), vy = _mm_sub_ps(cy, oy), vz = _mm_sub_ps(cz, oz);
  __m128 h = _mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, dx), _mm_mul_ps(vy, dy)), _mm_mul_ps(vz, dz));
  __m128 dist2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, vx), _mm_mul_ps(vy, vy)), _mm_mul_ps(vz, vz));
  const __m128 abs = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  __m128 far = _mm_add_ps(_mm_add_ps(_mm_and_ps(vx, abs), _mm_and_ps(vy, abs)), _mm_and_ps(vz, abs));  // >= |v|
  __m128 wide = _mm_add_ps(_mm_mul_ps(r, _mm_set1_ps(1.001f)),
                           _mm_mul_ps(_mm_set1_ps(1e-4f), _mm_add_ps(_mm_add_ps(far, r), t)));
  __m128 depth = _mm_and_ps(_mm_cmpgt_ps(_mm_add_ps(h, wide), zero), _mm_cmplt_ps(_mm_sub_ps(h, wide), t));
  // The sphere meets the cone when it holds the apex or when its centre's
  // distance from the axis is at most h + sqrt(2) x radius.
  __m128 axis = _mm_add_ps(h, _mm_mul_ps(_mm_set1_ps(1.4143f), wide));
  __m128 apex = _mm_cmple_ps(dist2, _mm_mul_ps(wide, wide));
  __m128 side = _mm_and_ps(_mm_cmpge_ps(axis, zero),
                           _mm_cmple_ps(_mm_sub_ps(dist2, _mm_mul_ps(h, h)), _mm_mul_ps(axis, axis)));
  return _mm_movemask_ps(_mm_and_ps(_mm_and_ps(reach, depth), _mm_or_ps(apex, side))) & 3;
}

void search(const SphereTree& tree, int node, Ray& ray) {
  const TreeNode& n = tree.nodes[node];
  if (n.child[0] < 0) return search_leaf(tree, n, ray);
  const TreeNode& second = tree.nodes[n.child[1]];
  float t = ray.t;
  int enter = enter_mask(tree.nodes[n.child[0]], second, ray);
  if (enter & 1) search(tree, n.child[0], ray);
  // The second child is tested against the ball the first one left.
  if (ray.t != t) enter = enter_mask(second, second, ray) << 1;
  if (enter & 2) search(tree, n.child[1], ray);
}

Vec3 inward(uint32_t packed) {
  __m128 n = unpack_normal(packed);
  float x = getx(n), y = gety(n), z = getz(n);
  float len = sqrtf(x * x + y * y + z * z);
  if (len == 0) return {0, 0, 0};
  return {-x / len, -y / len, -z / len};
}

}  // namespace

void PointCloud::computeThickness() {
  ProfilerBlock block("PointCloud::computeThickness", 0);
  if (thikCh < 0) thikCh = addChannel(CH_thik, 4);
  if (numPoints == 0) return;
  ASSERT(posiCh>=0 && normCh>=0);
  int64_t start = get_ref_time();
  DynArray<Vec3> pos;
  pos.resize(numPoints);
  for (int i = 0; i < numPoints; i++) memcpy(&pos[i], rec(i) + posiCh, 12);
  SphereTree tree{pos.data, {}, {}, {}, {}, {}};
  {
    ProfilerBlock b("build tree", 0);
    tree.index.resize(numPoints);
    for (int i = 0; i < numPoints; i++) tree.index[i] = i;
    tree.build(0, numPoints);
    for (DynArray<float>* a : {&tree.lx, &tree.ly, &tree.lz}) a->resize(numPoints + 3);
    for (int k = 0; k < numPoints + 3; k++) {
      Vec3 p = k < numPoints ? pos[tree.index[k]] : Vec3{0, 0, 0};
      tree.lx[k] = p.x, tree.ly[k] = p.y, tree.lz[k] = p.z;
    }
  }
  float start_t = 2 * tree.nodes[0].r;
  {
    ProfilerBlock b("compute", 0);
    // In tree order, so consecutive searches walk the same nodes and leaves.
    for (int k = 0; k < numPoints; k++) {
      int i = tree.index[k];
      Ray ray{pos[i], inward(readU(i, normCh)), k, start_t};
      search(tree, 0, ray);
      writeF(i, thikCh, ray.t == start_t ? 0.0f : ray.t);
    }
  }
  debug("computeThickness in %d ms (%d points, %s)", get_time_msec(get_ref_time() - start), numPoints, name.ptr());
}
