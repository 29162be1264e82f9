// Land at high quality: albedo, normal and depth into the geometry targets;
// the composite lights it later with the aperture and sun-shadow maps.
#include "landVertex.hlsli"

#ifdef PSH
GeometryTargets psh(LandOut i) {
  GeometryTargets o;
  o.colour = float4(land_albedo(i.world), FACING_PLAIN);
  o.normal = float4(encode_normal(land_normal(i.world)), MATERIAL_LIT);
  o.depth = float4(pack_depth(i.misc.y), 1);
  return o;
}
#endif
