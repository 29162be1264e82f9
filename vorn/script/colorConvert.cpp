// The single- and double-precision steps and constants below are part of the
// results: effects and generated worlds depend on them bit for bit.
#include "colorConvert.h"

#include <cmath>

#include "misc/qy_vec4.h"

__m128 hsv2rgba(float h, float s, float v, float alpha) {
  // Without saturation the result is grey, and the hue is not looked at.
  if (s == 0.0f) return make_vec4(v, v, v, alpha);
  float h1 = h * 0.0027777778f;
  // Subtracting the floor wraps negative hues upwards: -90 gives -0.25, then 0.75, so hh is 4.5,
  // which is sector 4 with f = 0.5.
  float f1 = h1 - floorf(h1);
  float hh = f1 * 6.0f;
  float fi = floorf(hh);
  int i = int(fi);
  float f = hh - fi;
  float p = (1.0f - s) * v;
  float q = (1.0f - f * s) * v;
  float t = (1.0f - (1.0f - f) * s) * v;
  switch (i) {
    case 0: return make_vec4(v, t, p, alpha);
    case 1: return make_vec4(q, v, p, alpha);
    case 2: return make_vec4(p, v, t, alpha);
    case 3: return make_vec4(p, q, v, alpha);
    case 4: return make_vec4(t, p, v, alpha);
    default: return make_vec4(v, p, q, alpha);
  }
}

__m128 rgb2hsv(__m128 rgb) {
  alignas(16) float c[4];
  _mm_store_ps(c, rgb);
  float r = c[0], g = c[1], b = c[2];
  float v = fmaxf(fmaxf(r, g), b);
  if (v <= 0.0f) return vzero();
  float d = v - fminf(fminf(r, g), b);
  // Greys leave here with hue 0, before the division by d.
  if (d == 0.0f) return make_vec4(0, 0, v, 0);
  float inv = 1.0f / d;
  float h;
  if (r == v) {
    h = (g - b) * 60.0f * inv;
    // Reds leaning towards blue come out negative: (1, 0, 0.5) gives -30, stored as 330.
    if (h < 0.0f) h += 360.0f;
  } else if (g != v) {
    h = (r - g) * 60.0f * inv + 240.0f;
  } else {
    h = (b - r) * 60.0f * inv + 120.0f;
  }
  return make_vec4(h, d / v, v, 0);
}

namespace {

constexpr float LAB_EPSILON = 0.008856f;

float lab_inverse(float f) {
  float cube = f * f * f;
  // The threshold is tested on the cube, not on f; the linear piece below it reaches 0 at f =
  // 0.13793103.
  return cube > LAB_EPSILON ? cube : (f - 0.13793103f) * 0.12841855f;
}

// Negative channels from colours outside sRGB take the linear branch, so powf gets no negative
// base.
float srgb_gamma(float c) { return c > 0.0031308f ? 1.055f * powf(c, 0.41666666f) - 0.055f : 12.92f * c; }

}  // namespace

__m128 lch2rgba(float L, float C, float H, float alpha) {
  // L = 0 gives exactly the offset at which lab_inverse returns 0, so with C = 0 the colour is
  // black; L = 100 gives about 1.
  float fy = L * 0.0086206896f + 0.13793103f;
  double angle = double(H) * M_PI / 180.0;
  float cosH = float(cos(angle)), sinH = float(sin(angle));
  float fx = fy + C * cosH * 0.002f;
  float fz = fy - C * sinH * 0.005f;
  float X = lab_inverse(fx) * 0.95047f;
  float Y = lab_inverse(fy);
  float Z = lab_inverse(fz) * 1.08883f;
  // The coefficients are doubles, so each sum is formed in double and rounded to float once at the
  // end.
  float r = float(3.2406 * X - 1.5372 * Y - 0.4986 * Z);
  float g = float(-0.9689 * X + 1.8758 * Y + 0.0415 * Z);
  float b = float(0.0557 * X - 0.2040 * Y + 1.0570 * Z);
  return make_vec4(srgb_gamma(r), srgb_gamma(g), srgb_gamma(b), alpha);
}
