// Land at low quality: lit by the sun and sky, fogged, straight to the screen.
#define LIT_LAND
#define CELL_COLOURS
#include "landVertex.hlsli"

#ifdef PSH
float4 psh(LandOut i) : COLOR0 {
  float3 c = land_albedo(i.world) * sun_lighting_from(i.sun, i.sky, land_normal(i.world), 1.0);
  float3 far = land_distant_albedo(i.world) * sun_lighting_from(i.sun, i.sky, float3(0, 1, 0), 1.0);
  return float4(low_quality_colour(c, far, i.toCam, i.misc.x), 1);
}
#endif
