// Bloom on the way up: a 3 x 3 tent blur of this level (four bilinear taps
// half a texel off the centre) plus the blurred next smaller level (black
// below the smallest).
#include "fullTarget.hlsli"
#ifdef PSH
float4 texel : register(c16);  // 1 / width, 1 / height of this level
sampler2D level : register(s0);
sampler2D smaller : register(s1);

float4 psh(VsOut i) : COLOR0 {
  float2 d = texel.xy * 0.5;
  float3 c = (tex2D(level, i.uv + float2(-d.x, -d.y)).rgb + tex2D(level, i.uv + float2(d.x, -d.y)).rgb +
              tex2D(level, i.uv + float2(-d.x, d.y)).rgb + tex2D(level, i.uv + float2(d.x, d.y)).rgb) * 0.25;
  return float4(c + tex2D(smaller, i.uv).rgb, 1);
}
#endif
