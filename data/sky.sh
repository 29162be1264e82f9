// The sky quad 10 units ahead of the camera: the sky colour along each view
// ray, the sun disc and, where the sky is dark, stars from the noise texture.
// With the terrain's maps bound (c17.x = 1) the view below the horizon shows
// the distant land, the land past the land drawn, as the land looks from afar.
#include "terrain.hlsli"

#ifdef PSH
float4 distant_land_on : register(c17);
sampler2D noiseTex : register(s0);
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
float2 heights_at(float2 xz) { return tex2Dlod(surfaceHeights, float4(cell_uv(xz), 0, 0)).rg; }

// Where view ray d meets the surface, as an offset from the camera: first
// where it meets the level of the surface under the camera, then the level
// found there. w is 0 where it meets none (the surface there is above the
// camera).
float4 distant_ground_hit(float3 d) {
  float level = heights_at(cam_pos.xz).g;
  float3 toPoint = 0;
  for (int k = 0; k < 2; k++) {
    float drop = cam_pos.y - level;
    if (drop <= 0.0) return 0;
    toPoint = d * (drop / -d.y);
    level = heights_at(cam_pos.xz + toPoint.xz).g;
  }
  return float4(toPoint, 1);
}

// The distant land seen along d, below the horizon: its look from afar in the
// haze of its distance along the ground; the sky's colour where it is missed.
float3 distant_land(float3 d, float3 level, float3 sky) {
  float4 hit = distant_ground_hit(d);
  if (hit.w == 0.0) return sky;
  float2 xz = cam_pos.xz + hit.xz;
  float2 h = heights_at(xz);
  float3 albedo = h.g > h.r + 0.01 ? DISTANT_FLUID_ALBEDO : distant_ground_albedo(colourMap, topColourMap, xz);
  return lerp(albedo * level, sky, haze_along(hit.xyz));
}

float4 psh(VsOut i) : COLOR0 {
  float3 d = normalize(i.dir);
  float3 c = sky_colour(d, sky_sun.xyz);
  if (distant_land_on.x > 0.5 && d.y < 0.0) return float4(distant_land(d, i.level, c), 1);
  c += sun_disc(d, sky_sun.xyz, sky_sun.w);
  float star = tex2D(noiseTex, d.xz / (d.y + 1.0) * 3.0).r > 0.997 ? 1.0 : 0.0;
  float dark = saturate(1.0 - dot(c, float3(0.3, 0.5, 0.2)) * 6.0);
  c += star * dark * saturate(d.y * 8.0) * 0.8;
  return float4(c, 1);
}
#endif
