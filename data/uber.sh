// Flat-shaded triangles of the instanced renderers' queue (INST_NONE): three
// vertices with a position, the unit triangle normal packed as a colour
// (n * 0.5 + 0.5 in red, green, blue) and a colour. LOW_MODE draws the colour
// into the one target, lit as the composite lights it at high quality and
// hazed as the land at its place; at high quality the scene pass fills the
// three geometry targets (albedo, normal, depth) for the composite to light;
// SHADOW writes the light depth (position . c9) into every channel, as every
// shadow caster does.
#include "world.hlsli"

struct TriOut {
  float4 pos : POSITION;
  float4 col : COLOR0;
  float4 normal : TEXCOORD1;
  float4 depth : TEXCOORD0;
#ifdef LOW_MODE
  float4 haze : TEXCOORD2;  // the sky colour behind the point, the share of haze before it
#endif
};

#ifdef VSH
TriOut vsh(float3 p : POSITION0, float4 nrm : NORMAL0, float4 col : COLOR0) {
  TriOut o;
  o.pos = p.x * glob_tm[0] + p.y * glob_tm[1] + p.z * glob_tm[2] + glob_tm[3];
  o.col = col;
  o.normal = float4(nrm.rgb * 2 - 1, 0);
#ifdef LOW_MODE
  o.col.rgb = shade_surface_from(lighting_sun(), lighting_sky(), col.rgb, o.normal.xyz, 1.0, 1.0, MATERIAL_LIT, FACING_PLAIN);
#endif
  o.depth = dot(float4(p, 1), depth_col).xxxx;
#ifdef LOW_MODE
  o.haze = haze_at(p - view_itm[3].xyz, LAND_REACH_LOW) * float4(1, 1, 1, world_params.x);  // x: fog on
#endif
  return o;
}
#endif

#ifdef PSH
#if defined(SHADOW)
float4 psh(TriOut i) : COLOR0 { return i.depth; }
#elif defined(LOW_MODE)
float4 psh(TriOut i) : COLOR0 { return float4(lerp(i.col.rgb, i.haze.rgb, i.haze.a), i.col.a); }
#else
GeometryTargets psh(TriOut i) {
  GeometryTargets o;
  o.colour = float4(i.col.rgb, FACING_PLAIN);
  o.normal = float4(encode_normal(normalize(i.normal.xyz)), MATERIAL_LIT);
  o.depth = float4(pack_depth(i.depth.x), 1);
  return o;
}
#endif
#endif
