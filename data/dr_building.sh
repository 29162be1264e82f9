// Building tiles at high quality: albedo, normal and depth into the geometry
// targets for the composite; SHADOW writes the light depth into every channel.
#include "buildingTile.hlsli"

#ifdef PSH
#ifdef SHADOW
float4 psh(TileOut i) : COLOR0 { return i.misc.xxxx; }
#else
GeometryTargets psh(TileOut i) {
  GeometryTargets o;
  o.colour = float4(tile_colour(i).rgb, FACING_PLAIN);
  o.normal = float4(encode_normal(normalize(i.normal)), MATERIAL_LIT);
  o.depth = float4(pack_depth(i.misc.x), 1);
  return o;
}
#endif
#endif
