// Flat-shaded triangles of the instanced renderers' queue (INST_NONE): three
// vertices with a position, the triangle normal packed as a colour (red x,
// green y, blue z, each clamped to 0..1) and a colour. The scene pass lights
// the colour by the normal's agreement with the light direction; LOW_MODE
// draws it unlit; SHADOW writes the light depth (position . c9) into every
// channel, as every shadow caster does.
#include "world.hlsli"

struct TriOut {
  float4 pos : POSITION;
  float4 col : COLOR0;
  float4 depth : TEXCOORD0;
};

#ifdef VSH
TriOut vsh(float3 p : POSITION0, float4 nrm : NORMAL0, float4 col : COLOR0) {
  TriOut o;
  o.pos = p.x * glob_tm[0] + p.y * glob_tm[1] + p.z * glob_tm[2] + glob_tm[3];
#ifdef LOW_MODE
  o.col = col;
#else
  o.col = float4(col.rgb * (0.5 + 0.5 * saturate(dot(nrm.rgb, sky_light.xyz))), col.a);
#endif
  o.depth = dot(float4(p, 1), depth_col).xxxx;
  return o;
}
#endif

#ifdef PSH
float4 psh(TriOut i) : COLOR0 {
#ifdef SHADOW
  return i.depth;
#else
  return i.col;
#endif
}
#endif
