// What the terrain's draws share: the height look-ups of the vertex shaders,
// the ground colour, and fog at low quality. Includes world.hlsli.
//
// Vertex constants of the land draw (registers of world.hlsli reused):
//   c16 (1/512, 1/512, 1/1024, 1/4096)   c17 (world x, z of grid vertex 0, 0)
// Fluids at high quality: c17.x the frame's fraction of the step.
// Vertex samplers: s0 heights of the frame (R32F, cell x, z at texel x, z),
// s1, s2 the previous and newest foam states.
#ifndef TERRAIN_HLSLI
#define TERRAIN_HLSLI

#include "world.hlsli"

#define TERRAIN_TEXEL (1.0 / 512.0)

// The texture coordinate of cell c's texel in the 512-texel maps (any
// unwrapped coordinate), and of its normal in the 2048-texel normal map.
float2 cell_uv(float2 c) { return (c + 0.5) * TERRAIN_TEXEL; }
float2 normal_uv(float2 c) { return c * TERRAIN_TEXEL + 0.25 / 1024.0; }

#ifdef VSH
sampler2D frame_heights : register(s0);
float land_height(float2 cell) { return tex2Dlod(frame_heights, float4(cell_uv(cell), 0, 0)).x; }
float3 camera_position() { return view_itm[3].xyz; }
float fog_enabled() { return world_params.x; }
float view_depth01(float3 p) { return dot(float4(p, 1), depth_col); }
#endif

#ifdef PSH
// The surface colour and its overlay by coverage averaged over 2^lod cells:
// the ground as it looks from afar, for a pixel that spans that many.
float3 distant_ground_albedo_lod(sampler2D colr, sampler2D topc, float2 cellPos, float lod) {
  float4 uv = float4(cell_uv(cellPos), 0, lod);
  float4 top = tex2Dlod(topc, uv);
  return lerp(tex2Dlod(colr, uv).rgb, top.rgb, top.a);
}

// The same averaged over the ground the pixel spans. With CELL_COLOURS
// defined (the low-quality draws, whose land ends in fog) from the cells
// themselves: choosing among the maps' levels costs the rasterizer there more
// than it shows.
float3 distant_ground_albedo(sampler2D colr, sampler2D topc, float2 cellPos) {
#ifdef CELL_COLOURS
  return distant_ground_albedo_lod(colr, topc, cellPos, 0);
#else
  float2 uv = cell_uv(cellPos);
  float4 top = tex2D(topc, uv);
  return lerp(tex2D(colr, uv).rgb, top.rgb, top.a);
#endif
}

// Ground colour: the colour from afar with fine detail.
float3 ground_albedo(sampler2D colr, sampler2D topc, sampler2D detail, float2 cellPos) {
  float d = tex2D(detail, cellPos * 0.25).g;
  return distant_ground_albedo(colr, topc, cellPos) * (0.8 + 0.4 * d);
}

// At low quality the shaded colour c goes straight to the screen, hazed when
// fog is on (fog > 0.5), taking near the land's end `far`, the look of the
// distant land past it; toCamera = point - camera.
float3 low_quality_colour(float3 c, float3 far, float3 toCamera, float fog) {
  if (fog < 0.5) return c;
  return haze_land(c, far, toCamera, LAND_REACH_LOW);
}
#endif

#endif
