// Water at low quality: deep water darker, the sky mirrored at grazing angles,
// foam whitening it; fogged, straight to the screen, taking near the land's end
// the look of the distant water past it.
#define LIT_FLUID
#define CELL_COLOURS
#include "fluidVertex.hlsli"

#ifdef PSH
// Left bound by the land's draw.
sampler2D colour_map : register(s2);
sampler2D top_colour_map : register(s3);

float4 psh(FluidOut i) : COLOR0 {
  float3 n = float3(0, 1, 0), level = sun_lighting_from(i.sun, i.sky, n, 1.0);
  float a = water_opacity(i.misc.z);
  float3 c = water_body(a) * level;
  float3 view = normalize(i.toCam);
  float3 r = reflect(view, n);
  c = lerp(c, sky_colour(r, sky_sun.xyz), water_mirror(view));
  c = lerp(c, level, saturate(i.misc.w));
  float3 below = distant_ground_albedo(colour_map, top_colour_map, i.world.xz) * level;
  float3 far = water_over(below, a, view, level);
  return float4(low_quality_colour(c, far, i.toCam, i.misc.x), 1);
}
#endif
