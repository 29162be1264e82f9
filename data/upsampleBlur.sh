// Bloom on the way up: a 3 x 3 tent blur of this level (four bilinear taps
// half a texel off the centre) averaged with the blurred next smaller level,
// so each level weighs half the one above it and a bright field keeps its
// brightness however many levels there are (a plain sum made a wide field
// glow once per level and let the smallest levels spread it over the
// screen). Below the smallest level comes the black texture, whose alpha is
// 0: that level stands alone.
#include "fullTarget.hlsli"
#ifdef PSH
float4 texel : register(c16);  // 1 / width, 1 / height of this level
sampler2D level : register(s0);
sampler2D smaller : register(s1);

float4 psh(VsOut i) : COLOR0 {
  float2 d = texel.xy * 0.5;
  float3 c = (tex2D(level, i.uv + float2(-d.x, -d.y)).rgb + tex2D(level, i.uv + float2(d.x, -d.y)).rgb +
              tex2D(level, i.uv + float2(-d.x, d.y)).rgb + tex2D(level, i.uv + float2(d.x, d.y)).rgb) * 0.25;
  float4 s = tex2D(smaller, i.uv);
  return float4(lerp(c, s.rgb, 0.5 * s.a), 1);
}
#endif
