// Point-cloud models drawn as instanced splats. Every point is a quad of four
// vertices laid across its normal, sized by the point size and cut out by the
// alpha of its brush cell in the atlas, widened by its brush's scale (c44
// on) so that what the cut keeps covers as much as a disc of the point size:
// a cloud looks as full as LOW_MODE's discs draw it. INST_RIGID takes an
// object matrix per instance, INST_SPLINE bends the model's z axis along a
// Hermite curve; the records are described in game/renderInst/instRecords.h.
// SHADOW draws the same splats into a shadow map: every channel holds the
// light-space depth (world position . c9). LOW_MODE, for low graphics quality,
// skips the atlas fetch, cuts every splat to a disc, lights it as the
// composite lights a splat at high quality (one light for the whole quad, as
// its normal is one) and hazes it as the land at its place. The high-quality
// scene pass fills the three geometry targets (albedo, normal, depth) for the
// composite to light; a glowing point is emissive there.
#include "world.hlsli"

#ifdef VSH
float4 brushScale[64] : register(c44);  // x: the width factor of each brush cell's splats less 1
#endif

sampler2D brushTex : register(s7);

struct VsOut {
  float4 pos : POSITION;
  float4 col : COLOR0;
  float4 uv : TEXCOORD0;  // brush texel u, v (LOW_MODE: corner -1..1); glow; light depth
  float4 normal : TEXCOORD1;  // world normal
#ifdef LOW_MODE
  float4 haze : TEXCOORD2;  // the sky colour behind the point, the share of haze before it
#endif
};

#ifdef VSH
// Corner 0..3 from the bytes 0, 85, 170, 255: (-1,-1), (1,-1), (-1,1), (1,1).
float2 corner_of(float c) {
  float k = floor(c * 3 + 0.5);
  return float2(fmod(k, 2) * 2 - 1, k >= 2 ? 1 : -1);
}

VsOut splat(float3 centre, float3 n, float halfSize, float4 nrm, float4 col, float4 ext, float4 tint) {
  float3 a = abs(n.y) < 0.9 ? cross(n, float3(0, 1, 0)) : cross(n, float3(1, 0, 0));
  a = normalize(a);
  float3 b = cross(n, a);
  float2 k = corner_of(nrm.a);
#ifndef LOW_MODE
  float brush = floor(ext.a * 255.0 / 256.0 / world_params.y + 0.5);
  halfSize *= 1.0 + (brush < 64 ? brushScale[brush].x : 0.0);
#endif
  float3 w = centre + (k.x * a + k.y * b) * halfSize;
  VsOut o;
  o.pos = world_to_clip(w);
  o.col = float4(col.rgb * tint.rgb, 1);
  o.normal = float4(n, 0);
  float depth = dot(float4(w, 1), depth_col);
#ifdef LOW_MODE
  float3 albedo = o.col.rgb * (1 + ext.g);
  o.col.rgb = shade_surface_from(lighting_sun(), lighting_sky(), albedo, n, 1.0, 1.0, saturate(ext.g), FACING_SPLAT);
  o.uv = float4(k, ext.g, depth);
  o.haze = haze_at(w - view_itm[3].xyz, LAND_REACH_LOW) * float4(1, 1, 1, world_params.x);  // x: fog on
#else
  float cell = ext.a * 255.0 / 256.0;
  o.uv = float4(cell + (k.x * 0.5 + 0.5) * world_params.y, k.y * 0.5 + 0.5, ext.g, depth);
#endif
  return o;
}

#ifdef INST_RIGID
VsOut vsh(float4 p : POSITION0, float4 nrm : NORMAL0, float4 col : COLOR0, float4 ext : COLOR1,
          float3 r0 : POSITION11, float3 r1 : POSITION12, float3 r2 : POSITION13, float3 t : POSITION10,
          float4 tint : COLOR10) {
  float3 n = nrm.rgb * 2 - 1;
  float3 centre = p.x * r0 + p.y * r1 + p.z * r2 + t;
  float3 wn = normalize(n.x * r0 + n.y * r1 + n.z * r2 + float3(0, 0, 1e-6));
  return splat(centre, wn, p.w * 0.5 * length(r0), nrm, col, ext, tint);
}
#endif

#ifdef INST_SPLINE
VsOut vsh(float4 p : POSITION0, float4 nrm : NORMAL0, float4 col : COLOR0, float4 ext : COLOR1,
          float3 p0 : POSITION10, float3 p1 : POSITION11, float4 t0 : POSITION12, float4 t1 : POSITION13,
          float4 up0 : NORMAL10, float4 up1 : NORMAL11, float4 tint0 : COLOR10, float4 tint1 : COLOR11) {
  float s = saturate(p.z), s2 = s * s, s3 = s2 * s;
  float3 c = (2 * s3 - 3 * s2 + 1) * p0 + (s3 - 2 * s2 + s) * t0.xyz + (3 * s2 - 2 * s3) * p1 + (s3 - s2) * t1.xyz;
  float3 dc = (6 * s2 - 6 * s) * (p0 - p1) + (3 * s2 - 4 * s + 1) * t0.xyz + (3 * s2 - 2 * s) * t1.xyz;
  float3 fwd = normalize(dc + float3(0, 0, 1e-6));
  float3 up = lerp(up0.rgb, up1.rgb, s) * 2 - 1;
  up = normalize(up - fwd * dot(up, fwd) + float3(0, 1e-6, 0));
  float3 side = cross(up, fwd);
  float width = lerp(t0.w, t1.w, s);
  float3 n = nrm.rgb * 2 - 1;
  float3 centre = c + (p.x * side + p.y * up) * width;
  float3 wn = normalize(n.x * side + n.y * up + n.z * fwd + float3(0, 0, 1e-6));
  return splat(centre, wn, p.w * 0.5 * width, nrm, col, ext, lerp(tint0, tint1, s));
}
#endif
#endif

#ifdef PSH
// The splat's outline: the brush cell's alpha, or a disc at low quality.
void cut_out(VsOut i) {
#ifdef LOW_MODE
  clip(1 - dot(i.uv.xy, i.uv.xy));
#else
  clip(tex2D(brushTex, i.uv.xy).r - 0.5);
#endif
}

#if defined(SHADOW)
float4 psh(VsOut i) : COLOR0 {
  cut_out(i);
  return i.uv.wwww;
}
#elif defined(LOW_MODE)
float4 psh(VsOut i) : COLOR0 {
  cut_out(i);
  return float4(lerp(i.col.rgb, i.haze.rgb, i.haze.a), 1);
}
#else
GeometryTargets psh(VsOut i) {
  cut_out(i);
  GeometryTargets o;
  o.colour = float4(i.col.rgb * (1 + i.uv.z), FACING_SPLAT);
  o.normal = float4(encode_normal(normalize(i.normal.xyz)), saturate(i.uv.z));
  o.depth = float4(pack_depth(i.uv.w), 1);
  return o;
}
#endif
#endif
