// World map, light at low quality: the newest normal map's upward part
// multiplied into the map; flat ground keeps its colour, slopes darken.
#include "worldCodes.hlsli"
#include "terrainPass.hlsli"

#ifdef PSH
sampler2D normals : register(s0);

float4 psh(PassOut i) : COLOR0 {
  float up = saturate(decode_normal(tex2D(normals, i.uv).rgb).y);
  return float4(up, up, up, 1);
}
#endif
