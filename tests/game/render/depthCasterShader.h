#pragma once

// A caster for tests of the shadow maps: it writes each pixel's light-space
// depth as the shared include computes it, so its shadow is the one the
// world's own casters would leave.
inline constexpr char depth_caster_shader[] = R"(
#include "world.hlsli"
struct VsOut { float4 pos : POSITION; float depth : TEXCOORD0; };
#ifdef VSH
VsOut vsh(float3 p : POSITION) {
  VsOut o;
  o.pos = world_to_clip(p);
  o.depth = dot(float4(p, 1), depth_col);
  return o;
}
#endif
#ifdef PSH
float4 psh(VsOut i) : COLOR0 { return i.depth.xxxx; }
#endif
)";
