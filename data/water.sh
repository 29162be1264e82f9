// Water at low quality: deep water darker, the sky mirrored at grazing angles,
// foam whitening it; fogged, straight to the screen.
#define LIT_FLUID
#include "fluidVertex.hlsli"

#ifdef PSH
float4 psh(FluidOut i) : COLOR0 {
  float3 shallow = float3(0.10, 0.35, 0.40), deep = float3(0.02, 0.08, 0.18);
  float3 c = lerp(shallow, deep, saturate(1.0 - exp(-max(i.misc.z, 0.0) * 0.5)));
  float3 n = float3(0, 1, 0);
  c *= sun_lighting_from(i.sun, i.sky, n, 1.0);
  float3 view = normalize(i.toCam);
  float3 r = reflect(view, n);
  float fresnel = 0.02 + 0.98 * pow(1.0 - saturate(-view.y), 5.0);
  c = lerp(c, sky_colour(r, sky_sun.xyz), fresnel);
  c = lerp(c, sun_lighting_from(i.sun, i.sky, n, 1.0), saturate(i.misc.w));
  float3 far = DISTANT_FLUID_ALBEDO * sun_lighting_from(i.sun, i.sky, n, 1.0);
  return float4(low_quality_colour(c, far, i.toCam, i.misc.x), 1);
}
#endif
