// The vertex half of the terrain's map passes: c16 places the quad in clip
// space (scale xy, offset zw), c17 maps clip space to the 512-texel maps'
// coordinates with the half-texel offset. c0 of the pixel shader is the
// pass's own.
#ifndef TERRAIN_PASS_HLSLI
#define TERRAIN_PASS_HLSLI

#define TERRAIN_TEXEL (1.0 / 512.0)

struct PassOut {
  float4 pos : POSITION;
  float2 uv : TEXCOORD0;
};

#ifdef VSH
float4 quad_place : register(c16);
float4 clip_to_map : register(c17);
PassOut vsh(float3 p : POSITION) {
  PassOut o;
  float2 clip = p.xy * quad_place.xy + quad_place.zw;
  o.pos = float4(clip, 0.5, 1);
  o.uv = clip * clip_to_map.xy + clip_to_map.zw;
  return o;
}
#endif

#ifdef PSH
float4 pass_params : register(c0);
float land_at(sampler2D h, float2 uv) { return tex2Dlod(h, float4(uv, 0, 0)).r; }
float surface_at(sampler2D h, float2 uv) { return tex2Dlod(h, float4(uv, 0, 0)).g; }
#endif

#endif
