// Building tiles at low quality: the atlas colour lit by the sun, hazed by
// fog; SHADOW writes the light depth into every channel.
#include "buildingTile.hlsli"

#ifdef PSH
float4 psh(TileOut i) : COLOR0 {
#ifdef SHADOW
  return i.misc.xxxx;
#else
  float3 c = tile_colour(i).rgb * (0.55 + 0.45 * saturate(dot(normalize(i.normal), sky_light.xyz)));
  return float4(low_quality_colour(c, c, i.toCam, i.misc.y), 1);
#endif
}
#endif
