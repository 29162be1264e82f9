// One direction of the shadow term's blur: nine taps, the centre and four on
// each side at the offsets of c18 (1, 2) and c19 (3, 4), weighted by distance.
// The stencil keeps it within the geometry pixels.
#include "fullTarget.hlsli"

#ifdef PSH
float4 taps12 : register(c18);
float4 taps34 : register(c19);
sampler2D shadowTerm : register(s11);

float4 psh(VsOut i) : COLOR0 {
  float s = tex2D(shadowTerm, i.uv).r * 0.2;
  s += (tex2D(shadowTerm, i.uv + taps12.xy).r + tex2D(shadowTerm, i.uv - taps12.xy).r) * 0.16;
  s += (tex2D(shadowTerm, i.uv + taps12.zw).r + tex2D(shadowTerm, i.uv - taps12.zw).r) * 0.12;
  s += (tex2D(shadowTerm, i.uv + taps34.xy).r + tex2D(shadowTerm, i.uv - taps34.xy).r) * 0.08;
  s += (tex2D(shadowTerm, i.uv + taps34.zw).r + tex2D(shadowTerm, i.uv - taps34.zw).r) * 0.04;
  return float4(s, s, s, 1);
}
#endif
