// The foam state: per cell the coordinates of two foam layers in the foam
// texture (xy layer A, zw layer B), carried along the fluid's flow every
// update. RESET 1 lays layer A anew, RESET 2 layer B: the coordinates become
// the cell's position around the camera, turned and shifted at random, so the
// stretched old layer fades out while the other one shows.
//   c0 (camera's texture offset xy, 0, advection per flow unit)
//   c1 (shift x, z in cells, cos, sin of the turn)
#include "worldCodes.hlsli"
#include "terrainPass.hlsli"

#ifndef RESET
#define RESET 0
#endif

#ifdef PSH
float4 reseed : register(c1);
sampler2D prev_state : register(s0);
sampler2D flow : register(s1);

float2 laid_coords(float2 uv) {
  float2 p = (frac(uv - pass_params.xy) - 0.5) * 512.0;
  return float2(p.x * reseed.z - p.y * reseed.w, p.x * reseed.w + p.y * reseed.z) + reseed.xy;
}

float4 psh(PassOut i) : COLOR0 {
  float2 v = tex2Dlod(flow, float4(i.uv, 0, 0)).rg;
  float4 s = tex2Dlod(prev_state, float4(i.uv - v * pass_params.w * TERRAIN_TEXEL, 0, 0));
#if RESET == 1
  s.xy = laid_coords(i.uv);
#elif RESET == 2
  s.zw = laid_coords(i.uv);
#endif
  return s;
}
#endif
