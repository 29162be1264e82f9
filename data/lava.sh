// Lava at low quality: glowing rock, brighter where it runs; fogged.
#include "fluidVertex.hlsli"

#ifdef PSH
float4 psh(FluidOut i) : COLOR0 {
  float glow = saturate(0.6 + 0.4 * saturate(i.misc.z));
  float3 c = float3(1.0, 0.32, 0.05) * glow;
  return float4(low_quality_colour(c, c, i.toCam, i.misc.x), 1);
}
#endif
