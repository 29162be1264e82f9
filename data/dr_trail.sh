// Trails and bolts at high quality: their colour, an emissive material and
// their depth into the geometry targets, so the composite neither shades nor
// shadows them.
#include "trail.hlsli"

#ifdef PSH
GeometryTargets psh(TrailOut i, float2 vpos : VPOS) {
  GeometryTargets o;
  o.colour = float4(saturate(trail_colour(i, vpos)), FACING_PLAIN);
  o.normal = float4(encode_normal(float3(0, 1, 0)), MATERIAL_EMISSIVE);
  o.depth = float4(pack_depth(i.uvz.w), 1);
  return o;
}
#endif
