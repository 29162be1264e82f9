// World map, fluids: water and lava blended over the ground and buildings.
// Sampler 0: the map's water layer (R: depth / 4, negative lava; G: foam).
#include "worldCodes.hlsli"
#include "terrainPass.hlsli"

#ifdef PSH
sampler2D water_map : register(s0);

float4 psh(PassOut i) : COLOR0 {
  float4 w = tex2D(water_map, i.uv);
  float depth = w.r * 4.0;
  if (depth > 0.001) {
    float3 c = lerp(float3(0.12, 0.32, 0.46), float3(0.02, 0.08, 0.22), saturate(depth * 0.125));
    return float4(lerp(c, float3(0.9, 0.95, 1.0), saturate(w.g) * 0.6), saturate(0.45 + depth * 0.1));
  }
  if (depth < -0.001) return float4(1.0, 0.36, 0.06, saturate(0.6 - depth * 0.4));
  return float4(0, 0, 0, 0);
}
#endif
