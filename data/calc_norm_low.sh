// The normal map from the land heights: central differences.
#include "worldCodes.hlsli"
#include "terrainPass.hlsli"

#ifdef PSH
sampler2D heights : register(s0);

float4 psh(PassOut i) : COLOR0 {
  float2 dx = float2(pass_params.x, 0), dz = float2(0, pass_params.y);
  float gx = (land_at(heights, i.uv + dx) - land_at(heights, i.uv - dx)) * 0.5;
  float gz = (land_at(heights, i.uv + dz) - land_at(heights, i.uv - dz)) * 0.5;
  return float4(encode_normal(normalize(float3(-gx, 1.0, -gz))), 1);
}
#endif
