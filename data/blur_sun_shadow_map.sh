// Softens the sun-shadow map across the sun's direction: c0 is one texel
// across it; taps weighted 1, 2, 1.
#include "worldCodes.hlsli"
#include "terrainPass.hlsli"

#ifdef PSH
sampler2D shadow_pairs : register(s0);

float4 psh(PassOut i) : COLOR0 {
  float2 d = pass_params.xy;
  float2 c = tex2Dlod(shadow_pairs, float4(i.uv, 0, 0)).rg * 2.0;
  c += tex2Dlod(shadow_pairs, float4(i.uv - d, 0, 0)).rg + tex2Dlod(shadow_pairs, float4(i.uv + d, 0, 0)).rg;
  return float4(c * 0.25, 0, 1);
}
#endif
