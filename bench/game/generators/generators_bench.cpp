// Rates of the voxel shape's work against plain loops over the same numbers:
// - sampling a union of 12 capsules under a transform at every voxel centre of
//   its box (the tree's virtual calls against inline arithmetic);
// - addSDF of that field against the same plain loop;
// - growing a shell of about 100,000 points by 20 voxels (point-steps per
//   second) against a loop doing each point's offset, normal and crossing
//   arithmetic on a flat array;
// - setPCloud without a function against copying its output bytes.
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "misc/qy_time.h"
#include "pcloud.h"
#include "sdfCombiners.h"
#include "sdfPrimitives.h"
#include "transformSDF.h"
#include "voxelGrowth.h"
#include "zell/runtime/zellTable.h"
#include "zell/runtime/zellVM.h"

namespace {

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Growth runs for seconds on this thread alone: its CPU time is steady on a
// loaded machine where wall time is not.
double thread_seconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct Capsule {
  __m128 a, axis, axisOverLenSq;
  float r;
};

struct Field {
  std::vector<Capsule> capsules;
  TransformSDF* sdf;
  float volatile sink = 0;

  Field() {
    std::vector<GenericSDF*> parts;
    for (int i = 0; i < 12; i++) {
      float t = float(i) * 0.5236f;
      __m128 a = _mm_setr_ps(std::cos(t) * 0.3f, -0.5f + 0.08f * float(i), std::sin(t) * 0.3f, 1);
      __m128 b = _mm_setr_ps(std::cos(t) * 0.8f, 0.4f, std::sin(t) * 0.8f, 1);
      auto* c = new CapsuleSDF(a, b, 0.12f);
      capsules.push_back({c->a, c->axis, c->axisOverLenSq, c->radius});
      parts.push_back(c);
    }
    UnionSDF* u = make_array_sdf<UnionSDF>(parts.data(), int(parts.size()));
    for (GenericSDF* p : parts) p->delRef();
    float s = std::sqrt(0.5f);
    sdf = new TransformSDF(u, _mm_setr_ps(0.1f, 0.2f, 0.3f, 1), _mm_setr_ps(0, s, 0, s), _mm_setr_ps(1.2f, 1, 1.2f, 0));
    u->delRef();
  }
  ~Field() { sdf->delRef(); }

  // The same arithmetic written out: inverse transform, 12 capsules, minimum.
  float plain(__m128 p, __m128& grad) const {
    __m128 q = _mm_mul_ps(_mm_shuffle_ps(p, p, 0x00), sdf->invXform[0]);
    q = _mm_add_ps(q, _mm_mul_ps(_mm_shuffle_ps(p, p, 0x55), sdf->invXform[1]));
    q = _mm_add_ps(q, _mm_mul_ps(_mm_shuffle_ps(p, p, 0xAA), sdf->invXform[2]));
    q = _mm_add_ps(q, _mm_mul_ps(_mm_shuffle_ps(p, p, 0xFF), sdf->invXform[3]));
    float best = 1e30f;
    __m128 g = _mm_setzero_ps();
    for (const Capsule& c : capsules) {
      __m128 pa = _mm_sub_ps(q, c.a);
      float t = std::fmin(std::fmax(dot3f(pa, c.axisOverLenSq), 0.0f), 1.0f);
      __m128 v = _mm_sub_ps(pa, _mm_mul_ps(_mm_set1_ps(t), c.axis));
      float d = std::sqrt(dot3f(v, v)) - c.r;
      if (d < best) {
        best = d;
        g = v;
      }
    }
    grad = g;
    return best * sdf->maxScale;
  }
};

struct Box {
  int lo[3], hi[3];
  long count() const { return long(hi[0] - lo[0] + 1) * (hi[1] - lo[1] + 1) * (hi[2] - lo[2] + 1); }
};

Box box_of(const GenericSDF& sdf, float vs) {
  __m128 mn, mx;
  sdf.getBounds(mn, mx);
  alignas(16) float lo[4], hi[4];
  _mm_store_ps(lo, mn);
  _mm_store_ps(hi, mx);
  Box b;
  for (int a = 0; a < 3; a++) {
    b.lo[a] = int(std::floor(lo[a] / vs)) - 1;
    b.hi[a] = int(std::ceil(hi[a] / vs)) + 1;
  }
  return b;
}

template <class F>
double rate_over_box(const Box& b, float vs, F&& distance) {
  auto t = Clock::now();
  float sum = 0;
  for (int x = b.lo[0]; x <= b.hi[0]; x++)
    for (int y = b.lo[1]; y <= b.hi[1]; y++)
      for (int z = b.lo[2]; z <= b.hi[2]; z++) {
        __m128 g;
        sum += distance(_mm_setr_ps((float(x) + 0.5f) * vs, (float(y) + 0.5f) * vs, (float(z) + 0.5f) * vs, 1), g);
      }
  double s = seconds_since(t);
  if (sum == 12345.0f) puts("");
  return double(b.count()) / s;
}

void bench_fields() {
  Field f;
  const float vs = 0.0145f;
  Box b = box_of(*f.sdf, vs);
  double tree = rate_over_box(b, vs, [&](__m128 p, __m128& g) { return f.sdf->distance(p, g); });
  double plain = rate_over_box(b, vs, [&](__m128 p, __m128& g) { return f.plain(p, g); });
  printf("sdf sampling: %ld voxels, tree %.1f M voxels/s, plain loop %.1f M voxels/s, ratio %.2f (goal >= 0.5)\n",
         b.count(), tree / 1e6, plain / 1e6, tree / plain);
  VoxelGrowth g(vs);
  auto t = Clock::now();
  g.addSDF(f.sdf, nullptr);
  double add = double(b.count()) / seconds_since(t);
  printf("addSDF: %d points, %.1f M voxels/s, ratio to the plain loop %.2f (goal >= 0.4)\n", g.numPoints(), add / 1e6,
         add / plain);
}

// The growth arithmetic alone on a flat array: move, and on leaving the voxel
// note the crossing and continue in the next voxel.
struct FlatPoint {
  __m128 offset, normal;
  int v[3];
  float gdist;
};

double flat_growth_rate(std::vector<FlatPoint> pts, int steps) {
  double t = thread_seconds();
  long work = 0;
  float sink = 0;
  for (int s = 0; s < steps; s++)
    for (FlatPoint& p : pts) {
      if (p.gdist <= 0) continue;
      work++;
      float k = std::fmin(p.gdist, 1.0f);
      __m128 u = _mm_mul_ps(_mm_set1_ps(k), p.normal);
      __m128 h = _mm_add_ps(p.offset, u);
      alignas(16) float hf[4], uf[4], of[4];
      _mm_store_ps(hf, h);
      _mm_store_ps(uf, u);
      _mm_store_ps(of, p.offset);
      // The first crossing's parameter and point, as the walk finds them.
      float tFirst = 1e30f;
      for (int a = 0; a < 3; a++) {
        float mag = std::fabs(uf[a]), tDelta = mag <= 1.1920929e-7f ? 1e30f : 1.0f / mag;
        float tMax = uf[a] >= 0 ? (1.0f - of[a]) * tDelta : of[a] * tDelta;
        tFirst = std::fmin(tFirst, tMax);
        float fl = std::floor(hf[a]);
        p.v[a] += int(fl);
        hf[a] -= fl;
      }
      __m128 o = _mm_add_ps(p.offset, _mm_mul_ps(_mm_set1_ps(std::fmin(tFirst, 1.0f)), u));
      sink += _mm_cvtss_f32(o) + (p.gdist - tFirst * k);
      p.offset = _mm_load_ps(hf);
      p.normal = normalize3(p.normal);
      p.gdist -= k;
    }
  double rate = double(work) / (thread_seconds() - t);
  if (sink == 12345.0f) puts("");
  return rate;
}

// FNV-1a over the grown shape: the points in array order with every byte of
// fields (not the padding), then the solid grid's box and bytes. Speed work on growth
// must keep this figure.
uint64_t shape_checksum(const VoxelGrowth& g) {
  uint64_t h = 0xcbf29ce484222325ull;
  auto mix = [&h](const void* data, size_t bytes) {
    for (size_t i = 0; i < bytes; i++) h = (h ^ static_cast<const uint8_t*>(data)[i]) * 0x100000001b3ull;
  };
  for (const VoxelPoint& p : g.points) mix(&p, offsetof(VoxelPoint, c4) + sizeof p.c4);
  const OccupancyGrid& o = g.occupancy;
  mix(o.origin, sizeof o.origin);
  mix(o.size, sizeof o.size);
  mix(o.bits, size_t(o.size[0]) * size_t(o.size[1]) * size_t(o.size[2]));
  return h;
}

void bench_growth(bool exportToo) {
  const float vs = 0.01f;
  VoxelGrowth g(vs);
  g.addSphere(_mm_setr_ps(0, 0, 0, 1), 0.9f, nullptr);
  for (VoxelPoint& p : g.points) p.gdist = 20;
  std::vector<FlatPoint> flat;
  for (const VoxelPoint& p : g.points) flat.push_back({p.offset, p.normal, {p.x, p.y, p.z}, p.gdist});
  int start = g.numPoints();
  // Only the steps are timed, not the count of the points each one grows.
  double stepSeconds = 0;
  long work = 0;
  for (int s = 0; s < 20; s++) {
    for (const VoxelPoint& p : g.points) work += p.gdist > 0;
    double t0 = thread_seconds();
    g.growthStep();
    stepSeconds += thread_seconds() - t0;
  }
  double grown = double(work) / stepSeconds;
  double plain = flat_growth_rate(flat, 20);
  printf("growth (thread CPU time): %d points grown 20 voxels (%d after), %.2f M point-steps/s, flat loop %.1f M/s, ratio %.3f (goal >= 0.1)\n",
         start, g.numPoints(), grown / 1e6, plain / 1e6, grown / plain);
  printf("grown shape checksum %016llx\n", (unsigned long long)shape_checksum(g));

  if (!exportToo) return;
  ZellVM* vm = ZellVM::create(nullptr);
  const float reduces[2] = {0, 1};
  for (float reduce : reduces) {
    ZellTable* params = vm->newTable(0);
    params->addRef();
    params->create("reduce", ZellDynamic::fromFloat(reduce));
    auto t = Clock::now();
    g.setPCloud("bench_growth", params);
    double exportS = seconds_since(t);
    params->delRef();
    PointCloud* c = get_pcloud("bench_growth", false);
    std::vector<uint8_t> copy(size_t(c->numPoints) * size_t(c->stride));
    t = Clock::now();
    memcpy(copy.data(), c->data.data, copy.size());
    double copyS = seconds_since(t);
    printf("setPCloud (reduce %g): %d points in %.1f ms, copying its %zu output bytes %.3f ms, ratio %.0f\n", reduce,
           g.numPoints(), exportS * 1e3, copy.size(), copyS * 1e3, exportS / copyS);
  }
  vm->destroy();
}

}  // namespace

// With an argument, runs only the named part: "fields", "growth" (without the
// export) or "export" (growth and export).
int main(int argc, char** argv) {
  init_timer();  // as the game does first: log lines are stamped with the time since
  const char* part = argc < 2 ? "all" : argv[1];
  bool all = strcmp(part, "all") == 0;
  if (all || strcmp(part, "fields") == 0) bench_fields();
  if (all || strcmp(part, "growth") == 0 || strcmp(part, "export") == 0) bench_growth(strcmp(part, "growth") != 0);
  return 0;
}
