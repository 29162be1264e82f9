// Temporal anti-aliasing: each pixel's world position, rebuilt from the depth
// target and the view ray, is projected by the previous frame's transform to
// find it in the history, which is blended in with weight w (0: the current
// image alone). History outside the screen is not used.
#include "world.hlsli"

#ifdef PSH
float4 taa_params : register(c17);  // half texel x, y, 0, history weight
float4 prev_tm[4] : register(c18);
sampler2D curTex : register(s0);
sampler2D depthTex : register(s1);
sampler2D historyTex : register(s2);
#endif

#include "viewRay.hlsli"

#ifdef PSH
float4 psh(VsOut i) : COLOR0 {
  float4 cur = tex2D(curTex, i.uv);
  float depth = min(unpack_depth(tex2D(depthTex, i.uv).rgb), 1.0);
  float3 world = cam_pos.xyz + i.ray * depth;
  float4 clip = world.x * prev_tm[0] + world.y * prev_tm[1] + world.z * prev_tm[2] + prev_tm[3];
  float2 puv = clip.xy / clip.w * float2(0.5, -0.5) + 0.5 + taa_params.xy;
  float w = taa_params.w;
  if (puv.x < 0.0 || puv.y < 0.0 || puv.x > 1.0 || puv.y > 1.0) w = 0.0;
  return lerp(cur, tex2D(historyTex, puv), w);
}
#endif
