// Building tiles at low quality: the atlas colour lit by the sun and the sky
// as the land is, hazed by fog; SHADOW writes the light depth into every
// channel.
#ifndef SHADOW
#define LIT_TILE
#endif
#include "buildingTile.hlsli"

#ifdef PSH
float4 psh(TileOut i) : COLOR0 {
#ifdef SHADOW
  return i.misc.xxxx;
#else
  float3 c = tile_colour(i).rgb * sun_lighting_from(i.sun, i.sky, normalize(i.normal), 1.0);
  return float4(low_quality_colour(c, c, i.toCam, i.misc.y), 1);
#endif
}
#endif
