// Blends two maps by the frame's fraction of the step (c0).
#include "fullTarget.hlsli"

#ifdef PSH
float4 fraction : register(c0);
sampler2D from_map : register(s0);
sampler2D to_map : register(s1);

float4 psh(VsOut i) : COLOR0 { return lerp(tex2D(from_map, i.uv), tex2D(to_map, i.uv), fraction); }
#endif
