// The encodings of the world's targets and maps, without any register: the
// map passes of the terrain, which own their constants, include only this.
#ifndef WORLD_CODES_HLSLI
#define WORLD_CODES_HLSLI

// A unit normal in a colour channel triple, and back.
float3 encode_normal(float3 n) { return n * 0.5 + 0.5; }
float3 decode_normal(float3 c) { return normalize(c * 2.0 - 1.0); }

// The terrain's sun-shadow map holds per cell a pair of heights (lo, hi): a
// point at height y there is in full shadow at or below lo, fully lit at or
// above hi, and in between sees part of the sun's disc. The two fills:
#define SUN_MAP_ALL_LIT float2(-65000.0, -64000.0)
#define SUN_MAP_ALL_SHADOWED float2(64000.0, 65000.0)
float sun_map_light(float2 pair, float y) { return saturate((y - pair.x) / max(pair.y - pair.x, 1e-3)); }

// The normal target's alpha: 0 lit surfaces, 1 surfaces that glow (lava).
#define MATERIAL_LIT 0.0
#define MATERIAL_EMISSIVE 1.0

// The colour target's alpha: how much of the sunlight a surface takes by the
// cosine of its normal. A plain surface takes it all so. A point cloud's
// splat stands for a patch of leaves or of rough, broken stone whose one
// normal says little of how the sun falls on it: half of the sunlight reaches
// it whichever way it faces, as it does through foliage, so a cloud turned
// from the sun keeps its colours instead of sinking to the sky's light alone,
// which left bark and stone near black.
#define FACING_PLAIN 1.0
#define FACING_SPLAT 0.5

// A depth in [0, 1] in 24 bits across rgb, and back.
float3 pack_depth(float z) {
  float3 k = frac(saturate(z) * float3(1.0, 255.0, 65025.0) * (255.0 / 256.0));
  return k - k.yzz * float3(1.0 / 255.0, 1.0 / 255.0, 0.0);
}
float unpack_depth(float3 p) { return dot(p, float3(1.0, 1.0 / 255.0, 1.0 / 65025.0)) * (256.0 / 255.0); }

// Whether the water target's texel (its surface at `waterDepth`) lies in
// front of the geometry at `depth`: what the shadow term and the composite
// both see there.
bool water_in_front(float4 water, float waterDepth, float depth) { return water.a > 0.0 && waterDepth < depth; }

#ifdef PSH
// What a surface of the high-quality geometry pass writes. Depth goes to the
// first target, the one the pass clears to "far", so pixels no surface covers
// read as far to everything that reprojects through the depth.
struct GeometryTargets {
  float4 depth : COLOR0;   // pack_depth(view depth / far), a 1
  float4 normal : COLOR1;  // encode_normal(n), a the material
  float4 colour : COLOR2;  // albedo, a FACING_PLAIN or FACING_SPLAT
};
#endif

#endif
