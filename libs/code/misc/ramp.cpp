/*
 * Builds color and float lookup ramps, sampling entry i at position i / 256.
 */
#include "misc/qy_ramp.h"

ColorRamp make_fade_color_ramp(__m128 start, __m128 mid, __m128 end, float fadeIn, float fadeOut) {
  ColorRamp ramp;
  for (int i = 0; i < RAMP_ENTRIES; i++) {
    float t = float(i) / 256.0f;
    // Fade-in is tested first, so it wins where the two fades overlap, and a fadeIn of 0 never
    // divides. With fadeIn 0.25, entry 32 is at 0.125 and blends with weight 0.5.
    if (t < fadeIn)
      ramp.c[i] = smooth_lerp(start, mid, t / fadeIn);
    else if (t > 1.0f - fadeOut)
      ramp.c[i] = smooth_lerp(mid, end, (t - (1.0f - fadeOut)) / fadeOut);
    else
      ramp.c[i] = mid;
  }
  return ramp;
}

ColorRamp make_fade_color_ramp(float fadeIn, float fadeOut, D3dColor start, D3dColor mid, D3dColor end) {
  return make_fade_color_ramp(color_to_vec4(start), color_to_vec4(mid), color_to_vec4(end), fadeIn, fadeOut);
}

FloatRamp make_linear_float_ramp(float a, float b) {
  FloatRamp ramp;
  for (int i = 0; i < RAMP_ENTRIES; i++) ramp.v[i] = a + (b - a) * float(i) / 256.0f;
  return ramp;
}
