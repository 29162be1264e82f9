// The land's vertex shader, shared by both qualities. The far land is the
// grid over the window, one vertex per cell at the cell's height. A near cell
// (INST) is a 5 x 5 patch whose heights follow a Catmull-Rom surface through
// the cells around it; along an edge that borders far land or a building the
// patch stays linear, as the neighbour's edge is. With LIT_LAND the vertex
// shader also hands on the lighting terms that depend on constants alone.
#include "terrain.hlsli"

struct LandOut {
  float4 pos : POSITION;
  float3 world : TEXCOORD0;
  float3 toCam : TEXCOORD1;
  float2 misc : TEXCOORD2;  // fog on, view depth / far
#ifdef LIT_LAND
  nointerpolation float3 sun : TEXCOORD3;  // lighting_sun()
  nointerpolation float3 sky : TEXCOORD4;  // lighting_sky()
#endif
};

#ifdef VSH
#define grid_origin view_ray[0].xy

#ifdef INST
float4 catmull_rom(float t) {
  float t2 = t * t, t3 = t2 * t;
  return float4(-0.5 * t3 + t2 - 0.5 * t, 1.5 * t3 - 2.5 * t2 + 1.0, -1.5 * t3 + 2.0 * t2 + 0.5 * t, 0.5 * t3 - 0.5 * t2);
}
float4 linear_weights(float t) { return float4(0, 1.0 - t, t, 0); }
bool edge_flag(float flags, float bit) { return fmod(floor(flags / bit), 2.0) > 0.5; }

float patch_height(float2 cell, float2 t, float flags) {
  bool linearX = (t.y == 0.0 && edge_flag(flags, 1.0)) || (t.y == 1.0 && edge_flag(flags, 2.0));
  bool linearZ = (t.x == 0.0 && edge_flag(flags, 4.0)) || (t.x == 1.0 && edge_flag(flags, 8.0));
  float4 wx = linearX ? linear_weights(t.x) : catmull_rom(t.x);
  float4 wz = linearZ ? linear_weights(t.y) : catmull_rom(t.y);
  float h = 0;
  for (int j = 0; j < 4; j++) {
    float row = 0;
    for (int i = 0; i < 4; i++) row += wx[i] * land_height(cell + float2(i - 1, j - 1));
    h += wz[j] * row;
  }
  return h;
}

LandOut vsh(float2 patch : POSITION0, float2 cell : POSITION1, float2 flags : TEXCOORD0) {
  float2 xz = cell + patch;
  float h = patch_height(cell, patch, flags.x);
#else
LandOut vsh(float2 grid : POSITION0) {
  float2 xz = grid + grid_origin;
  float h = land_height(xz);
#endif
  LandOut o;
  float3 p = float3(xz.x, h, xz.y);
  o.pos = world_to_clip(p);
  o.world = p;
  o.toCam = p - camera_position();
  o.misc = float2(fog_enabled(), view_depth01(p));
#ifdef LIT_LAND
  o.sun = lighting_sun();
  o.sky = lighting_sky();
#endif
  return o;
}
#endif

#ifdef PSH
sampler2D aperture_map : register(s0);
sampler2D normal_map : register(s1);
sampler2D colour_map : register(s2);
sampler2D top_colour_map : register(s3);
sampler2D detail_map : register(s4);

float3 land_normal(float3 world) { return decode_normal(tex2D(normal_map, normal_uv(world.xz)).rgb); }
float3 land_albedo(float3 world) { return ground_albedo(colour_map, top_colour_map, detail_map, world.xz); }
float3 land_distant_albedo(float3 world) { return distant_ground_albedo(colour_map, top_colour_map, world.xz); }
#endif
