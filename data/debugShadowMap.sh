// The big shadow map over the screen, square: empty texels dark blue, casters
// grey by their light-space depth (brighter nearer the sun).
#include "world.hlsli"
#include "fullTarget.hlsli"

#ifdef PSH
sampler2D shadowMap : register(s0);

float4 psh(VsOut i) : COLOR0 {
  if (i.uv.x < 0.0 || i.uv.x > 1.0) return float4(0, 0, 0, 1);
  float v = tex2D(shadowMap, i.uv).r;
  if (v <= SHADOW_EMPTY + 1.0) return float4(0.05, 0.05, 0.2, 1);
  return float4(saturate(v / 64.0 + 0.5).xxx, 1);
}
#endif
