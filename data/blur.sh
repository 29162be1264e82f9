// The loading screen's background blur: four bilinear taps around each pixel,
// offset by c0.xy on both diagonals, averaged and tinted by c1. Vertex
// constant 16 maps clip space to texture space with the half-pixel offset.
#include "fullTarget.hlsli"

#ifdef PSH
float4 tap : register(c0);
float4 tint : register(c1);
sampler2D source : register(s0);

float4 psh(VsOut i) : COLOR0 {
  float2 a = tap.xy, b = float2(-tap.y, tap.x);
  float4 c = tex2D(source, i.uv + a) + tex2D(source, i.uv - a) + tex2D(source, i.uv + b) + tex2D(source, i.uv - b);
  return float4(c.rgb * 0.25 * tint.rgb, tint.a);
}
#endif
