// World map, first pass: the ground colour of every cell (the surface colour
// under its overlay, with the land's fine detail), two map pixels per cell.
#include "worldCodes.hlsli"
#include "terrainPass.hlsli"

#ifdef PSH
sampler2D colour_map : register(s0);
sampler2D top_colour_map : register(s1);
sampler2D detail_map : register(s2);

float4 psh(PassOut i) : COLOR0 {
  float3 c = tex2D(colour_map, i.uv).rgb;
  float4 top = tex2D(top_colour_map, i.uv);
  c = lerp(c, top.rgb, top.a);
  float d = tex2D(detail_map, i.uv * (512.0 * 0.25)).g;
  return float4(c * (0.8 + 0.4 * d), 1);
}
#endif
