// The far horizon at high quality: a coarse grid around the land disc, every
// fourth cell in the land's colours, shaded from the heights and hazed into
// the distant land past it. It writes the final colour; the composite leaves its
// pixels alone.
#include "terrain.hlsli"

struct HorizonOut {
  float4 pos : POSITION;
  float3 world : TEXCOORD0;
  float3 toCam : TEXCOORD1;
  float depth : TEXCOORD2;
};

#ifdef VSH
// Sampler s0 holds the newest step's heights here (r land, g land and
// fluid), read averaged over a 64th of the vertex's distance: finer ridges and
// lakes would fold the grid into slivers a pixel thin that break up into specks.
float2 horizon_heights(float2 xz) {
  float lod = max(0.0, log2(length(xz - camera_position().xz) / 64.0));
  return tex2Dlod(frame_heights, float4(cell_uv(xz), 0, lod)).rg;
}

HorizonOut vsh(float2 xz : POSITION0, float cellDepth : POSITION1) {
  HorizonOut o;
  float2 h = horizon_heights(xz);
  float depth = h.g - h.r;
  float3 p = float3(xz.x, h.g, xz.y);
  o.pos = world_to_clip(p);
  o.world = p;
  o.toCam = p - camera_position();
  o.depth = depth;
  return o;
}
#endif

#ifdef PSH
sampler2D noise_map : register(s0);
sampler2D heights : register(s1);
sampler2D colour_map : register(s2);
sampler2D top_colour_map : register(s3);

float3 horizon_normal(float2 xz) {
  float2 uv = cell_uv(xz), d = float2(4.0 * TERRAIN_TEXEL, 0);
  float hx = tex2D(heights, uv + d.xy).g - tex2D(heights, uv - d.xy).g;
  float hz = tex2D(heights, uv + d.yx).g - tex2D(heights, uv - d.yx).g;
  return normalize(float3(-hx, 8.0, -hz));
}

float4 psh(HorizonOut i) : COLOR0 {
  float3 n = horizon_normal(i.world.xz);
  float grain = tex2D(noise_map, i.world.xz * (1.0 / 16.0)).g;
  float3 ground = distant_ground_albedo(colour_map, top_colour_map, i.world.xz);
  float3 sun = lighting_sun(), sky = lighting_sky();
  float3 level = sun_lighting_from(sun, sky, float3(0, 1, 0), 1.0);
  float3 v = normalize(i.toCam), near = ground * (0.9 + 0.2 * grain) * sun_lighting_from(sun, sky, n, 1.0);
  float a = water_opacity(i.depth), wet = saturate(i.depth * 4.0);
  float3 c = lerp(near, water_over(near, a, v, level), wet);
  float3 far = lerp(ground * level, water_over(ground * level, a, v, level), wet);
  return float4(haze_land(c, far, i.toCam, LAND_REACH_HIGH), 1);
}
#endif
