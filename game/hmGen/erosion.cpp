// One droplet at a time: it starts on a random grid point, follows the slope of
// its cell with some inertia, erodes a paraboloid around its position where it
// can carry more than it holds, deposits on its cell's corners where it cannot,
// and fills hollows it runs into. Heights sit on the grid points; a droplet's
// cell is the square whose corner (x, z) is the floor of its position.
#include <cmath>

#include "erosion.h"
#include "genCommon.h"
#include "loadingScreen.h"
#include "misc/qy_log.h"
#include "misc/qy_time.h"
#include "mtask/multiTask.h"

using HeightmapData::ErosionParams;

namespace {

constexpr int kMaxSteps = 2048;
constexpr int kProgressStep = 16384;  // droplets between two progress reports
constexpr float kTwoPi = 6.2831853f;

struct Corners {
  float p00, p10, p01, p11;  // heights at (x, z), (x+1, z), (x, z+1), (x+1, z+1)
};

struct Stats {
  uint64_t steps = 0, longPaths = 0, randomDirs = 0;
};

// The droplet's position split into its cell, fractions and corner heights as
// read when it entered the cell.
struct Spot {
  float px, pz;
  int x, z;
  float fx, fz;
  Corners c;

  void enter(float nx, float nz) {
    px = nx;
    pz = nz;
    float flx = floorf(nx), flz = floorf(nz);
    x = int(flx);
    z = int(flz);
    fx = nx - flx;
    fz = nz - flz;
    const float* h = HeightmapData::hmap;
    c = {h[hmap_index(x, z)], h[hmap_index(x + 1, z)], h[hmap_index(x, z + 1)], h[hmap_index(x + 1, z + 1)]};
  }
  float height() const {
    float top = c.p00 + (c.p10 - c.p00) * fx;
    float bottom = c.p01 + (c.p11 - c.p01) * fx;
    return top + (bottom - top) * fz;
  }
};

float int_pow(float v, int e) {
  if (e < 0) return 1.0f / int_pow(v, -e);
  float r = 1.0f;
  for (; e > 0; e >>= 1, v *= v)
    if (e & 1) r *= v;
  return r;
}

__m128 reaction_rate(const DynArray<ErosionParams::Reaction>& reactions, __m128 c) {
  alignas(16) float ch[4];
  _mm_store_ps(ch, c);
  __m128 rate = _mm_setzero_ps();
  for (const ErosionParams::Reaction& r : reactions)
    rate = rate + r.delta * (int_pow(ch[0], r.from[0]) * int_pow(ch[1], r.from[1]) * int_pow(ch[2], r.from[2]) *
                             int_pow(ch[3], r.from[3]));
  return rate;
}

// Runs the reactions for the remaining time, each round up to the moment the
// first falling channel reaches 0.
__m128 run_reactions(const ErosionParams& params, __m128 c) {
  if (params.reactions.num == 0) return c;
  float time = params.reactionTime;
  for (int round = 0; round < 10 && time > 0.0f; round++) {
    __m128 rate = reaction_rate(params.reactions, c);
    alignas(16) float r[4], v[4];
    _mm_store_ps(r, rate);
    _mm_store_ps(v, c);
    float s = time;
    for (int i = 0; i < 4; i++)
      if (r[i] < 0.0f && -v[i] / r[i] < s) s = -v[i] / r[i];
    c = c + rate * s;
    time -= s;
  }
  return c;
}

struct Droplet {
  const ErosionParams& params;
  Spot at = {};
  float dx = 0, dz = 0;
  float speed = 0, water = 1, sediment = 0;
  __m128 carried = _mm_setzero_ps();
  float hOld = 0;

  void deposit_corner(int x, int z, float a) {
    int i = hmap_index(x, z);
    HeightmapData::hmap[i] += a;
    HeightmapData::Surface& s = HeightmapData::surface[i];
    __m128 c = color_to_vec4(s.color);
    c = c + (carried - c) * (1.0f - expf(-params.depositBlend * a));
    s.color = vec4_to_color(run_reactions(params, c));
    s.topColor = 0;
  }

  void deposit(float d) {
    const Spot& o = at;
    deposit_corner(o.x, o.z, (1 - o.fx) * (1 - o.fz) * d);
    deposit_corner(o.x + 1, o.z, o.fx * (1 - o.fz) * d);
    deposit_corner(o.x, o.z + 1, (1 - o.fx) * o.fz * d);
    deposit_corner(o.x + 1, o.z + 1, o.fx * o.fz * d);
  }

  // Takes `amount` from the grid points within 2 of the position, weighted by a
  // paraboloid whose integral is 1, mixing their colours into the load.
  void erode(float amount) {
    for (int z = at.z - 1; z <= at.z + 2; z++)
      for (int x = at.x - 1; x <= at.x + 2; x++) {
        float ox = float(x) - at.px, oz = float(z) - at.pz;
        float d2 = ox * ox + oz * oz;
        if (!(d2 < 4.0f)) continue;
        float take = (1.0f - d2 / 4.0f) / kTwoPi * amount;
        int i = hmap_index(x, z);
        HeightmapData::hmap[i] -= take;
        HeightmapData::Surface& s = HeightmapData::surface[i];
        s.topColor = 0;
        // Nothing taken and nothing held leaves the load's colour as it was.
        if (take + sediment > 0.0f) {
          float t = sediment / (take + sediment);
          carried = color_to_vec4(s.color) * (1.0f - t) + carried * t;
        }
      }
  }

  void pick_direction(Stats& stats) {
    const Corners& c = at.c;
    float gx = c.p00 + c.p01 - c.p10 - c.p11;
    float gz = c.p00 + c.p10 - c.p01 - c.p11;
    dx = gx + params.Ki * (dx - gx);
    dz = gz + params.Ki * (dz - gz);
    float len = sqrtf(dx * dx + dz * dz);
    if (len > 1.0f / 8388608.0f) {
      dx /= len;
      dz /= len;
      return;
    }
    float a = gen_uniform() * kTwoPi;
    dx = cosf(a);
    dz = sinf(a);
    stats.randomDirs++;
  }

  // One downhill step from `at` to `next`; false when the path is cut.
  bool downhill(const Spot& next, float hNew, int index, int& steps, Stats& stats) {
    const ErosionParams& p = params;
    float drop = hOld - hNew;
    float capacity = fmaxf(drop, p.minSlope) * speed * water * p.Kq;
    float e;
    if (sediment < capacity) {
      float amount = fminf((capacity - sediment) * p.Kr, 0.99f * drop);
      erode(amount);
      sediment += amount;
      e = drop - amount;
    } else {
      float d = (sediment - capacity) * p.Kd;
      deposit(d);
      sediment -= d;
      e = drop + d;
    }
    speed = sqrtf(speed * speed + 2.0f * p.g * e);
    water *= 1.0f - p.Kw;
    at = next;
    hOld = hNew;
    if (++steps < kMaxSteps) return true;
    debug("droplet #%d path is too long!", index);
    stats.longPaths++;
    return false;
  }

  // The droplet's whole path; returns its step count.
  int run(int index, Stats& stats) {
    int steps = 0;
    for (;;) {
      pick_direction(stats);
      Spot next;
      next.enter(at.px + dx, at.pz + dz);
      float hNew = next.height();
      while (!(hNew < hOld)) {
        float fill = hNew - hOld + 0.001f;
        if (!(fill < sediment)) {
          deposit(sediment);
          return steps;
        }
        deposit(fill);
        hOld += fill;
        sediment -= fill;
        speed = 0.0f;
      }
      if (!downhill(next, hNew, index, steps, stats)) return steps;
    }
  }
};

void start_droplet(Droplet& d) {
  int x = int(RndGen::next32(game_rnd_seed) & 511);
  int z = int(RndGen::next32(game_rnd_seed) & 511);
  d.at.enter(float(x), float(z));
  d.hOld = d.at.c.p00;
}

}  // namespace

void HeightmapData::genDropletErosion(int count, ErosionParams& params) {
  int64_t start = get_ref_time();
  Stats stats;
  int untilPeriod = params.periodStep;
  for (int i = 0; i < count; i++) {
    task_stop_point();
    if (i > 0 && i % kProgressStep == 0) show_progress("Calculating erosion", (float(i) + 0.5f) / float(count));
    Droplet d{params};
    start_droplet(d);
    stats.steps += uint64_t(d.run(i, stats));
    if (--untilPeriod == 0) {
      params.onPeriod();
      untilPeriod = params.periodStep;
    }
  }
  int n = count > 0 ? count : 0;
  double seconds = get_time_sec(get_ref_time() - start);
  debug("computed %7d erosion droplets in %6u ms, %.0f droplets/s", n, unsigned(seconds * 1000.0),
        seconds > 0 ? double(n) / seconds : 0.0);
  debug("  %.2f average path length, %llu long paths cut, %llu random directions picked",
        n ? double(stats.steps) / double(n) : 0.0, (unsigned long long)stats.longPaths,
        (unsigned long long)stats.randomDirs);
}
