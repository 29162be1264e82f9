// The sun-shadow map: marching from each cell towards the sun, the heights a
// point there must reach to see the disc's upper edge (tangent U) and its
// lower edge (tangent L) over the terrain on the way. c0 = (one cell along
// the sun's horizontal direction in texture units, U, L).
#include "worldCodes.hlsli"
#include "terrainPass.hlsli"

#define STEPS 40

#ifdef PSH
sampler2D heights : register(s0);

float4 psh(PassOut i) : COLOR0 {
  float lo = -64000.0, hi = -64000.0;
  for (int s = 1; s <= STEPS; s++) {
    float dist = float(s) + float(s * s) * (1.0 / 24.0);
    float h = surface_at(heights, i.uv + pass_params.xy * dist);
    lo = max(lo, h - pass_params.z * dist);
    hi = max(hi, h - pass_params.w * dist);
  }
  return float4(lo, hi, 0, 1);
}
#endif
