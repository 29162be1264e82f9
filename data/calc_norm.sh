// The normal map from the land heights: a Sobel-like gradient from four
// bilinear taps half a cell off each diagonal, each the mean of four cells.
#include "worldCodes.hlsli"
#include "terrainPass.hlsli"

#ifdef PSH
sampler2D heights : register(s0);

float4 psh(PassOut i) : COLOR0 {
  float2 d = pass_params.xy * 0.5;
  float a = land_at(heights, i.uv + float2(-d.x, -d.y)), b = land_at(heights, i.uv + float2(d.x, -d.y));
  float c = land_at(heights, i.uv + float2(-d.x, d.y)), e = land_at(heights, i.uv + float2(d.x, d.y));
  float gx = (b + e - a - c) * 0.5, gz = (c + e - a - b) * 0.5;
  return float4(encode_normal(normalize(float3(-gx, 1.0, -gz))), 1);
}
#endif
