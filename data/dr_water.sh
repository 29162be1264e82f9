// Water at high quality: the water target gets the surface's depth and its
// opacity (deeper water and foam are more opaque); the composite shades it.
// Pixel constants 12 and 13 are the draw's own here: the foam blend weight,
// and clip space to screen texture.
#define FLUID_HIGH 1
#include "fluidVertex.hlsli"

#ifdef PSH
#define foam_weight sky_vec[11].x
sampler2D foam_map : register(s4);

float4 psh(FluidOut i) : COLOR0 {
  float layerA = tex2D(foam_map, i.foamUv.xy * (1.0 / 64.0)).r;
  float layerB = tex2D(foam_map, i.foamUv.zw * (1.0 / 64.0)).r;
  float foam = lerp(layerB, layerA, foam_weight) * saturate(i.misc.w + i.speed * 4.0);
  return float4(pack_depth(i.misc.y), max(water_opacity(i.misc.z), foam));
}
#endif
