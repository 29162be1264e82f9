// The warp out of a world: each frame resamples the previous warped image a
// little turned about the centre and pulled toward it, brightened toward a
// cold white, so the image swirls into a tunnel. c1.x is the frame's step in
// seconds (0: the image stays as it was), c1.y the time since the warp began.
// Vertex constant 16 maps clip space to texture space with the half-pixel offset.
#include "fullTarget.hlsli"

#ifdef PSH
float4 frame : register(c1);
sampler2D previous : register(s0);

float4 psh(VsOut i) : COLOR0 {
  float step = frame.x, t = frame.y;
  float2 d = i.uv - 0.5;
  float r = length(d);
  // Turning faster near the centre and as the warp goes on.
  float angle = step * (1.5 + 4.0 * t) / (0.25 + r);
  float s = sin(angle), c = cos(angle);
  float2 turned = float2(d.x * c - d.y * s, d.x * s + d.y * c);
  float2 uv = 0.5 + turned * (1.0 - step * (0.6 + t));
  float4 colour = tex2D(previous, uv);
  float glow = step * 2.0 * t;
  return float4(lerp(colour.rgb, float3(0.8, 0.9, 1.0), saturate(glow)), 1);
}
#endif
