// The flux pass. For each cell c = (x, z) of its rows, with e = (x + 1, z) and
// s = (x, z + 1): the flux across the x face (c, e) and the z face (c, s) is the
// source flux traced back along the flow (semi-Lagrangian), damped, plus a
// pressure term from the difference of the fluid surfaces; lava is stiffer and
// stops below a noisy thickness. A face is blocked when nothing of the upstream
// cell stands above the downstream land. Foam gathers from the four neighbours,
// the carried foam, the pressure and the blocked faces. The depth is copied into
// the destination as it goes, so the new layer needs no separate copy.
#include <cmath>

#include "fluidSim.h"
#include "hmData.h"
#include "misc/qy_noise.h"
#include "misc/qy_profiler.h"

namespace {

using HeightmapData::Water;

constexpr float INV_SCALE = 1.0f / DEPTH_SCALE;
constexpr float SLOPE_GAIN = 0.1f;
constexpr float LAVA_FRICTION = 0.01f;
constexpr float LAVA_DAMPING = 0.985f;
constexpr float LAVA_SLOPE_GAIN = 0.3f;
constexpr float LAVA_NOISE = 0.85f;
constexpr float LAVA_STOP = 0.05f;
constexpr float LAVA_FREE = 0.2f;
constexpr float LAVA_RAMP = 0.15f;  // LAVA_FREE - LAVA_STOP, as written
constexpr float WATER_DAMPING = 0.9985f;
constexpr float BLOCKED_FOAM = 0.01f;
constexpr float FOAM_GAIN = 64.0f;
constexpr float FOAM_DECAY = 0.75f;

inline int wrap(int v) { return v & (HMAP_SIZE - 1); }
inline int cell(int x, int z) { return (wrap(z) << HMAP_SIZE_SHIFT) | wrap(x); }
inline float depth_of(const Water& w) { return float(w.depth()) * INV_SCALE; }

// floor(v) for |v| < 2^31: truncate, then step down when that rounded up.
inline int floor_int(float v) {
  int i = _mm_cvttss_si32(_mm_set_ss(v));
  return i - int(float(i) > v);
}

// The flux of one axis and the foam, carried to (px, pz) from the source layer.
struct Carried {
  float flux, foam;
};

inline float lerp(float a, float b, float t) { return a + (b - a) * t; }

// Bilinear along x, then along z; both fields from the same four cells.
template <bool AlongX>
Carried sample(const Water* src, float px, float pz) {
  int ix = floor_int(px), iz = floor_int(pz);
  float fx = px - float(ix), fz = pz - float(iz);
  const Water& c00 = src[cell(ix, iz)];
  const Water& c10 = src[cell(ix + 1, iz)];
  const Water& c01 = src[cell(ix, iz + 1)];
  const Water& c11 = src[cell(ix + 1, iz + 1)];
  auto flux = [](const Water& w) { return float(AlongX ? w.flowX : w.flowZ); };
  auto foam = [](const Water& w) { return float(w.foam()); };
  return {lerp(lerp(flux(c00), flux(c10), fx), lerp(flux(c01), flux(c11), fx), fz),
          lerp(lerp(foam(c00), foam(c10), fx), lerp(foam(c01), foam(c11), fx), fz)};
}

// One side of a face as the pass sees it.
struct FaceEnd {
  float d, t, land;  // signed depth, thickness, land height
};

// The pressure term after the lava threshold, and the new flux of one face.
struct FaceFlux {
  float pressure, flux;
  bool blocked;
};

inline FaceFlux face_flux(FaceEnd c, FaceEnd n, float carried, float lavaNoise) {
  float surface = c.land + c.t;
  float p = (surface - n.land - n.t) * SLOPE_GAIN;
  float b;
  if (c.d + n.d < 0) {
    p = p > LAVA_FRICTION ? p - LAVA_FRICTION : p < -LAVA_FRICTION ? p + LAVA_FRICTION : 0.0f;
    float thickness = lavaNoise * (std::max(-c.d, 0.0f) + std::max(-n.d, 0.0f));
    if (thickness < LAVA_STOP) {
      b = 0;
    } else {
      b = LAVA_DAMPING * carried + LAVA_SLOPE_GAIN * p;
      if (thickness < LAVA_FREE) b *= (thickness - LAVA_STOP) / LAVA_RAMP;
    }
  } else {
    b = WATER_DAMPING * carried + p;
  }
  bool blocked = b >= 0 ? std::min(surface - n.land, c.t) <= 0 : std::min(n.t + n.land - c.land, n.t) <= 0;
  return {p, blocked ? 0.0f : b, blocked};
}

inline FaceEnd face_end(const Water* src, const float* land, int i) {
  float d = depth_of(src[i]);
  return {d, fabsf(d), land[i]};
}

inline void flux_cell(const Water* src, const float* land, Water* dst, int x, int z) {
  int i = cell(x, z), e = cell(x + 1, z), s = cell(x, z + 1);
  int n = cell(x, z - 1), w = cell(x - 1, z);
  FaceEnd c = face_end(src, land, i);
  int k = game_noise.perm[game_noise.perm[x & 255] + (z & 255)];
  float lavaNoise = 0.15f + LAVA_NOISE * float(k) / 255.0f;

  float vAtX = (src[i].flowZ * INV_SCALE + src[n].flowZ * INV_SCALE + src[cell(x + 1, z - 1)].flowZ * INV_SCALE +
                src[e].flowZ * INV_SCALE) / 4;
  float pxX = float(x) - src[i].flowX * INV_SCALE, pzX = float(z) - vAtX;
  Carried atX = sample<true>(src, pxX, pzX);
  FaceFlux fx = face_flux(c, face_end(src, land, e), atX.flux * INV_SCALE, lavaNoise);

  float uAtZ = (src[s].flowX * INV_SCALE + src[i].flowX * INV_SCALE + src[cell(x - 1, z + 1)].flowX * INV_SCALE +
                src[w].flowX * INV_SCALE) / 4;
  float pxZ = float(x) - uAtZ, pzZ = float(z) - src[i].flowZ * INV_SCALE;
  Carried atZ = sample<false>(src, pxZ, pzZ);
  FaceFlux fz = face_flux(c, face_end(src, land, s), atZ.flux * INV_SCALE, lavaNoise);

  int around = int(src[n].foam() + src[e].foam() + src[s].foam() + src[w].foam());
  float foam = (float(around) / 2040.0f + (atX.foam + atZ.foam) / 1020.0f) * FOAM_DECAY +
               FOAM_GAIN * (fx.pressure * fx.pressure + fz.pressure * fz.pressure) +
               BLOCKED_FOAM * float(int(fx.blocked) + int(fz.blocked));
  uint32_t foamByte = uint32_t(_mm_cvtss_si32(_mm_set_ss(std::min(foam, 1.0f) * 255.0f)));
  dst[i].word = (src[i].word & 0xFFFFFFu) | foamByte << 24;
  dst[i].setFlowX(fx.flux);
  dst[i].setFlowZ(fz.flux);
}

}  // namespace

void fluid_flux_rows(const Water* src, int z0, int rows) {
  ProfilerBlock block("accel flow", 0xFF3070C0u);
  const float* land = HeightmapData::hmap;
  Water* dst = &HeightmapData::water_cell(0);
  for (int z = z0; z < z0 + rows; z++)
    for (int x = 0; x < HMAP_SIZE; x++) flux_cell(src, land, dst, x, z);
}
