// Lava at high quality: a glowing surface in the geometry targets, its
// texture crawling with the flow. Pixel constants 12 and 13 are the draw's own.
#define FLUID_HIGH 1
#include "fluidVertex.hlsli"

#ifdef PSH
sampler2D detail_map : register(s3);
sampler2D lava_map : register(s4);

GeometryTargets psh(FluidOut i) {
  float2 uv = i.world.xz * 0.125 + game_time.x * 0.02 * (1.0 + i.speed);
  float3 lava = tex2D(lava_map, uv).rgb * (0.8 + 0.4 * tex2D(detail_map, i.world.xz * 0.25).g);
  GeometryTargets o;
  o.colour = float4(lava, FACING_PLAIN);
  o.normal = float4(encode_normal(float3(0, 1, 0)), MATERIAL_EMISSIVE);
  o.depth = float4(pack_depth(i.misc.y), 1);
  return o;
}
#endif
