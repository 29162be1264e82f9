// Trails and bolts at low quality, straight into the scene's colour.
#include "trail.hlsli"

#ifdef PSH
float4 psh(TrailOut i, float2 vpos : VPOS) : COLOR0 { return float4(trail_colour(i, vpos), 1); }
#endif
