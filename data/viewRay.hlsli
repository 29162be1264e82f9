// The vertex half of a full-target pass that rebuilds world positions: the
// texture coordinates and the view ray that reaches depth 1 (vertex constants
// 17..19). A shader includes it after world.hlsli. With LIT_PASS it also
// hands on the lighting terms that depend on constants alone.
#ifndef VIEW_RAY_HLSLI
#define VIEW_RAY_HLSLI

struct VsOut {
  float4 pos : POSITION;
  float2 uv : TEXCOORD0;
  float3 ray : TEXCOORD1;
#ifdef LIT_PASS
  nointerpolation float3 sun : TEXCOORD2;  // lighting_sun()
  nointerpolation float3 sky : TEXCOORD3;  // lighting_sky()
#endif
};

#ifdef VSH
VsOut vsh(float3 p : POSITION) {
  VsOut o;
  o.pos = float4(p.xy, 0.5, 1);
  o.uv = full_target_uv(p.xy);
  o.ray = (view_ray[0] * p.x + view_ray[1] * p.y + view_ray[2]).xyz;
#ifdef LIT_PASS
  o.sun = lighting_sun();
  o.sky = lighting_sky();
#endif
  return o;
}
#endif

#endif
