// The quarter-size particle targets over the scene's colour: the scene dimmed
// by what the blend particles hide, their colour (never brighter than the
// share they cover, which stands in for sorting where they overlap) and the
// glow added.
#include "fullTarget.hlsli"

#ifdef PSH
sampler2D blendTex : register(s0);
sampler2D glowTex : register(s1);
sampler2D sceneTex : register(s2);

float4 psh(VsOut i) : COLOR0 {
  float4 b = tex2D(blendTex, i.uv);
  float4 scene = tex2D(sceneTex, i.uv);
  float3 c = scene.rgb * b.a + min(b.rgb, 1.0 - b.a) + tex2D(glowTex, i.uv).rgb;
  return float4(c, scene.a);
}
#endif
