// The vertex shader of water and lava. A vertex is a window cell with its
// fluid surface height; its fluid depth is that height above the land. At
// high quality (FLUID_HIGH) the tail packs foam and speed in 8.8 fixed point
// and the foam texture coordinates come from the two foam states, blended by
// the frame's fraction of the step; at low quality the tail is the foam. With
// LIT_FLUID it also hands on the lighting terms that depend on constants alone.
#include "terrain.hlsli"

struct FluidOut {
  float4 pos : POSITION;
  float3 world : TEXCOORD0;
  float3 toCam : TEXCOORD1;
  float4 misc : TEXCOORD2;  // fog on, view depth / far, fluid depth, foam
  float4 foamUv : TEXCOORD3;  // two foam layers' coordinates (high quality)
  float speed : TEXCOORD4;
#ifdef LIT_FLUID
  nointerpolation float3 sun : TEXCOORD5;  // lighting_sun()
  nointerpolation float3 sky : TEXCOORD6;  // lighting_sky()
#endif
};

#ifdef VSH
#ifdef FLUID_HIGH
sampler2D prev_foam_state : register(s1);
sampler2D cur_foam_state : register(s2);
#define step_fraction view_ray[0].x
#endif

FluidOut vsh(float2 xz : POSITION0, float h : POSITION1,
#ifdef FLUID_HIGH
             float2 tail : TEXCOORD1
#else
             float tail : TEXCOORD1
#endif
) {
  FluidOut o;
  float3 p = float3(xz.x, h, xz.y);
  o.pos = world_to_clip(p);
  o.world = p;
  o.toCam = p - camera_position();
#ifdef FLUID_HIGH
  float4 uv = float4(cell_uv(xz), 0, 0);
  o.foamUv = lerp(tex2Dlod(prev_foam_state, uv), tex2Dlod(cur_foam_state, uv), step_fraction);
  float foam = tail.x / 256.0;
  o.speed = tail.y / 256.0;
#else
  o.foamUv = float4(0, 0, 0, 0);
  float foam = tail;
  o.speed = 0;
#endif
  o.misc = float4(fog_enabled(), view_depth01(p), h - land_height(xz), foam);
#ifdef LIT_FLUID
  o.sun = lighting_sun();
  o.sky = lighting_sky();
#endif
  return o;
}
#endif
