// Half-size step of the bloom cascade: four bilinear taps one source texel off
// the centre (a 4 x 4 tent). FIRST_STAGE, from the scene colour, keeps only
// what is brighter than 0.75, by luminance with the hue kept: a per-channel
// cut let every deep-blue sky glow blue over the trees standing against it.
// The cut is a soft knee that passes the bright colour as it is: the scene is
// clamped to 1, so a glare scaled by its distance above the cut cannot tell
// the sun from a bright sky; the composite's weight alone sets the glow.
#include "fullTarget.hlsli"
#ifdef PSH
float4 texel : register(c16);  // 1 / target width, 1 / target height
sampler2D src : register(s0);

float4 psh(VsOut i) : COLOR0 {
#ifdef FIRST_STAGE
  // From the full-size image one bilinear tap is its 2 x 2 average: the
  // blur comes from the smaller levels.
  float3 c = tex2D(src, i.uv).rgb;
  float l = dot(c, float3(0.2126, 0.7152, 0.0722));
  c *= smoothstep(0.7, 0.8, l);
#else
  float2 d = texel.xy * 0.5;
  float3 c = (tex2D(src, i.uv + float2(-d.x, -d.y)).rgb + tex2D(src, i.uv + float2(d.x, -d.y)).rgb +
              tex2D(src, i.uv + float2(-d.x, d.y)).rgb + tex2D(src, i.uv + float2(d.x, d.y)).rgb) * 0.25;
#endif
  return float4(c, 1);
}
#endif
