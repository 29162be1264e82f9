// The composite of the geometry pixels: albedo, normal and material from the
// geometry targets, lit by the sun through the shadow term and by the sky
// through the terrain's aperture, the water target blended over where its
// surface lies in front, then hazed as the horizon is when c17.x is 1.
#include "terrain.hlsli"

#ifdef PSH
float4 fog_on : register(c17);
sampler2D aperMap : register(s0);
sampler2D colourMap : register(s3);
sampler2D topColourMap : register(s5);
sampler2D depthTex : register(s8);
sampler2D normalTex : register(s9);
sampler2D colourTex : register(s10);
sampler2D shadowTerm : register(s11);
sampler2D waterTex : register(s12);
#endif

#define LIT_PASS
#include "viewRay.hlsli"

#ifdef PSH
float4 psh(VsOut i) : COLOR0 {
  float4 packed = tex2D(depthTex, i.uv);
  float depth = unpack_depth(packed.rgb);
  float3 w = cam_pos.xyz + i.ray * depth;
  float shadow = tex2D(shadowTerm, i.uv).r;
  float3 dir = normalize(i.ray);
  float4 nm = tex2D(normalTex, i.uv);
  float aper = tex2Dlod(aperMap, float4(w.xz / 512.0, 0, 0)).r;
  float4 albedo = tex2D(colourTex, i.uv);
  float3 c = shade_surface_from(i.sun, i.sky, albedo.rgb, decode_normal(nm.rgb), shadow, aper, nm.a, albedo.a);
  // Where water alone was drawn the other targets keep an earlier frame's
  // values (they are not cleared): behind the water lies the sky.
  if (packed.a < 0.5) c = sky_colour(dir, sky_light.xyz);
  float4 water = tex2D(waterTex, i.uv);
  float waterDepth = unpack_depth(water.rgb);
  if (water_in_front(water, waterDepth, depth)) {
    float3 light = sun_lighting_from(i.sun, i.sky, float3(0, 1, 0), shadow);
    // Water drawn over no land (at the land disc's edge, the land under it
    // left undrawn) lies over the ground as the distant water sees it.
    if (packed.a < 0.5) c = distant_ground_albedo(colourMap, topColourMap, cam_pos.xz + i.ray.xz * waterDepth) * light;
    c = water_over(c, water.a, dir, light);
    depth = waterDepth;
  }
  if (fog_on.x > 0.5) c = apply_haze(c, i.ray * depth, LAND_REACH_HIGH);
  return float4(c, 1);
}
#endif
