// The distant land: past the land drawn, below the horizon, the terrain as it
// looks from afar, in the haze of its distance along the ground. Drawn over the
// part of the sky quad where view rays fall, where nothing else was drawn.
#include "terrain.hlsli"

#ifdef PSH
float4 distant_land_from : register(c17);  // x the land drawn's reach, cells over the ground
sampler2D surfaceHeights : register(s1);  // r land, g land + fluid
sampler2D colourMap : register(s2);
sampler2D topColourMap : register(s3);
#endif

struct VsOut {
  float4 pos : POSITION;
  float3 dir : TEXCOORD0;
  nointerpolation float3 level : TEXCOORD1;  // the light on level ground
};

#ifdef VSH
VsOut vsh(float3 p : POSITION) {
  VsOut o;
  o.pos = world_to_clip(p);
  o.dir = p - view_itm[3].xyz;
  o.level = sun_lighting_from(lighting_sun(), lighting_sky(), float3(0, 1, 0), 1.0);
  return o;
}
#endif

#ifdef PSH
// The heights about xz averaged over 2^lod cells.
float2 heights_at(float2 xz, float lod) { return tex2Dlod(surfaceHeights, float4(cell_uv(xz), 0, lod)).rg; }

#define MARCH_GROWTH 1.25
#define MARCH_STEPS 16
#define MARCH_REACH 2500.0

// How far along view ray d it meets the surface, looked for from `from`
// cells away over the ground (where the land drawn ends) to MARCH_REACH (where
// the haze has taken it all): marched outward in steps that grow with the
// distance, each reading the heights averaged over an eighth of its length,
// the same steps for neighbouring rays, so that what a ray meets changes
// smoothly from pixel to pixel instead of flickering between single cells'
// heights. The hit lies where the line of the ray's heights over the surface
// crosses zero between the last step above it and the first below. 0 where
// the camera is under the surface, -1 where the ray stays above it as far as
// the march goes.
float distant_ground_hit(float3 d, float from) {
  if (cam_pos.y <= heights_at(cam_pos.xz, 0).g) return 0;
  float ground = max(length(d.xz), 1e-4), t = max(from, 1.0) / ground, step = t * (MARCH_GROWTH - 1.0);
  float over = cam_pos.y + d.y * t - heights_at(cam_pos.xz + d.xz * t, log2(step * 0.125)).g;
  if (over < 0.0) return t;
  for (int k = 0; k < MARCH_STEPS && t * ground < MARCH_REACH; k++) {
    float next = t + step;
    float overNext = cam_pos.y + d.y * next - heights_at(cam_pos.xz + d.xz * next, log2(step * 0.125)).g;
    if (overNext < 0.0) return t + step * over / (over - overNext);
    t = next, over = overNext, step *= MARCH_GROWTH;
  }
  return -1;
}

// How far the ground of which a pixel spans `span` cells takes a look between
// land and water's: where the ray grazes the ground far away, a pixel spans
// many of the maps' cells (the ground along the ray: `spread`, the angle
// between neighbouring pixels' rays, over its fall), and land and water would
// flicker from one pixel to the next in specks.
float alias_share(float span) { return smoothstep(16.0, 64.0, span); }

// The distant land seen along d, below the horizon: its look from afar in the
// haze of its distance along the ground; the sky's colour where the camera is
// under the surface.
float3 distant_land(float3 d, float spread, float3 level, float3 sky) {
  float t = distant_ground_hit(d, distant_land_from.x);
  if (t <= 0.0) return sky;
  float3 toPoint = d * t;
  float2 xz = cam_pos.xz + toPoint.xz;
  // The ground a pixel spans: t * spread across the ray, that over the fall
  // along it; the maps are read averaged over the mean of the two.
  float across = t * spread, span = across / max(-d.y, 1e-4), lod = log2(max(sqrt(across * span), 1.0));
  float2 h = heights_at(xz, lod);
  float3 ground = distant_ground_albedo_lod(colourMap, topColourMap, xz, lod) * level;
  float depth = h.g - h.r;
  float wet = lerp(saturate(depth * 4.0), 0.5, alias_share(span));
  float3 c = lerp(ground, water_over(ground, water_opacity(depth), d, level), wet);
  return lerp(c, sky, haze_along(toPoint));
}

float4 psh(VsOut i) : COLOR0 {
  float3 d = normalize(i.dir);
  float spread = max(length(ddx(d)), length(ddy(d)));
  return float4(distant_land(d, spread, i.level, sky_colour(d, sky_sun.xyz)), 1);
}
#endif
