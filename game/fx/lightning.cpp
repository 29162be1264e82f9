/*
 * Holds the live bolts and turns them into triangles. Adding a bolt fixes its points once;
 * updating only ages the bolts and drops the expired ones; drawing derives the ribbon's sides and
 * the lit window afresh from the camera and the age. Each entry point that touches the array takes
 * the mutex itself, so none may be called with it already held.
 */
#include "lightning.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "dynVB.h"
#include "fxVertex.h"
#include "misc/qy_noise.h"
#include "misc/qy_random.h"
#include "misc/qy_worldWrap.h"
#include "sceneView.h"

DynArray<LightningBolt> lightning_bolts;
std::mutex lightning_mutex;

namespace {

constexpr int kSegmentBytes = 6 * int(sizeof(FxVertex));

// The low 23 bits of one generator step as the mantissa of [base, 2 base).
float mantissa_draw(uint32_t exponentBits) {
  return std::bit_cast<float>(exponentBits | (RndGen::next32(game_rnd_seed) & 0x7FFFFFu));
}

float bolt_noise(float c) { return fractal_noise1(game_noise, 4, c, 0.5f, nullptr); }

}  // namespace

// On a 512-unit axis, a = 510 and b = 2 differ by 508, which wraps to -4 and gives -2.
__m128 wrap_near(__m128 a, __m128 b) { return wrap_world_delta(a - b) + b; }

void LightningBolt::generate(__m128 from, __m128 to, __m128 dir, float w, float noiseScale, float amplitude, float l,
                             D3dColor color, float tz, int numPoints) {
  age = 0.0f;
  life = l;
  width = w;
  texZ = tz;
  int n = std::max(numPoints, 3);
  points.resize(n);
  float u0 = mantissa_draw(0x3F800000u) - 1.0f;
  float ox = (mantissa_draw(0x40000000u) - 3.0f) * 1000.0f;
  float oy = (mantissa_draw(0x40000000u) - 3.0f) * 1000.0f;
  float oz = (mantissa_draw(0x40000000u) - 3.0f) * 1000.0f;
  // u times nf is length over noiseScale: with w 0.5 and noiseScale 2, eight units of length add 1
  // to u and 4 to the noise coordinate.
  float uScale = 0.0625f / w;
  float nf = 1.0f / (uScale * noiseScale);
  float step = 1.0f / float(n - 1);
  float u = u0;
  // At t = 1 the curve is from + dir + bend, which is to; dir alone sets the direction it leaves
  // in. The noise factor t(1 - t) is 0 at both ends, so they stay put.
  __m128 bend = to - from - dir;
  for (int j = 0; j < n; j++) {
    float t = float(j) * step;
    float c = u * nf;
    __m128 noise = _mm_setr_ps(bolt_noise(c + ox), bolt_noise(c + oy), bolt_noise(c + oz), 0.0f);
    __m128 p = from + dir * t + bend * (t * t) + noise * (4.0f * amplitude * t * (1.0f - t));
    if (j > 0) u += _mm_cvtss_f32(length3(p - points[j - 1].pos)) * uScale;
    points[j] = {p, color, u};
  }
  points[0].color.u &= 0x00FFFFFFu;
  points[n - 1].color.u &= 0x00FFFFFFu;
}

// The lit window covers 2p - 1 < s < 2p along the bolt, with edges fading over
// a twentieth of its length.
void LightningBolt::draw(float t, __m128 camera) const {
  int n = points.num;
  if (n <= 1) return;
  float p = std::min((age + t) / life, 1.0f);
  __m128 p0 = points[0].pos;
  // One shift for the whole bolt, taken from its first point, keeps the ribbon in one piece where
  // it crosses the world's edge.
  __m128 shift = wrap_near(p0, camera) - p0;
  __m128 a = p0 + shift;
  auto side_of = [&](int i) {
    __m128 pi = points[i].pos + shift;
    // The chord from the first point stands in for the local direction; at point 0, where it has
    // no length, the first segment does.
    __m128 s = i == 0 ? cross(points[1].pos - p0, a - camera) : cross(pi - a, pi - camera);
    return fast_normalize3(s) * width;
  };
  auto colour_of = [&](int i) {
    if (i == 0) return points[0].color;
    float s = float(i) / float(n - 1);
    // At p = 0.25 and s = 0.475 this gives 0.025 * 20 = 0.5, and the smoothstep below keeps it at
    // 0.5.
    float k = std::clamp((0.5f - fabsf(2.0f * p - s - 0.5f)) * 20.0f, 0.0f, 1.0f);
    return tint_color(points[i].color, _mm_setr_ps(1, 1, 1, k * k * (3.0f - 2.0f * k)));
  };
  __m128 prevSide = side_of(0);
  D3dColor prevColor = colour_of(0);
  for (int i = 1; i < n; i++) {
    __m128 side = side_of(i);
    D3dColor color = colour_of(i);
    __m128 pa = points[i - 1].pos + shift, pb = points[i].pos + shift;
    float ua = points[i - 1].u, ub = points[i].u;
    FxVertex quad[6] = {
        fx_vertex(pa + prevSide, prevColor, ua, 0, texZ), fx_vertex(pa - prevSide, prevColor, ua, 1, texZ),
        fx_vertex(pb + side, color, ub, 0, texZ),         fx_vertex(pa - prevSide, prevColor, ua, 1, texZ),
        fx_vertex(pb - side, color, ub, 1, texZ),         fx_vertex(pb + side, color, ub, 0, texZ),
    };
    memcpy(common_vb_writer.reserve(kSegmentBytes), quad, kSegmentBytes);
    common_vb_writer.commit(kSegmentBytes, 2);
    prevSide = side;
    prevColor = color;
  }
}

void add_lightning_fx(__m128 from, __m128 to, __m128 dir, float width, float noiseScale, float amplitude, float life,
                      D3dColor color, float texZ, int numPoints) {
  std::lock_guard lock(lightning_mutex);
  LightningBolt& bolt = lightning_bolts.push();
  bolt.generate(from, wrap_near(to, from), dir, width, noiseScale, amplitude, life, color, texZ, numPoints);
}

void update_lightning_fx(float dt) {
  std::lock_guard lock(lightning_mutex);
  // i moves on only past a survivor, since the bolt swapped into the gap has not been aged yet
  // this step.
  for (int i = 0; i < lightning_bolts.num;) {
    if (lightning_bolts[i].advance(dt)) {
      i++;
      continue;
    }
    lightning_bolts.eraseFast(i, 1);  // the last bolt moves into the gap
  }
}

void render_lightning_fx(float t) {
  std::lock_guard lock(lightning_mutex);
  __m128 camera = cur_view_itm.r[3];
  for (const LightningBolt& bolt : lightning_bolts) bolt.draw(t, camera);
}

void reset_lightning_fx() {
  std::lock_guard lock(lightning_mutex);
  lightning_bolts.eraseAll();
}
