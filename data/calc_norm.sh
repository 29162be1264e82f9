// The normal map from the land heights: a Sobel gradient over the 3 x 3 cells
// around each texel.
#include "worldCodes.hlsli"
#include "terrainPass.hlsli"

#ifdef PSH
sampler2D heights : register(s0);

float4 psh(PassOut i) : COLOR0 {
  float2 d = pass_params.xy;
  float h[3][3];
  for (int z = 0; z < 3; z++)
    for (int x = 0; x < 3; x++) h[z][x] = land_at(heights, i.uv + float2(x - 1, z - 1) * d);
  float gx = (h[0][2] + 2.0 * h[1][2] + h[2][2] - h[0][0] - 2.0 * h[1][0] - h[2][0]) / 8.0;
  float gz = (h[2][0] + 2.0 * h[2][1] + h[2][2] - h[0][0] - 2.0 * h[0][1] - h[0][2]) / 8.0;
  return float4(encode_normal(normalize(float3(-gx, 1.0, -gz))), 1);
}
#endif
