// The vertex half of a full-target pass: draw_postfx's clip-space quad, with
// texture coordinates through vertex constant 16 (clip to texture, half-texel
// offset included). A shader that also includes world.hlsli includes it first.
#ifndef FULL_TARGET_HLSLI
#define FULL_TARGET_HLSLI

struct VsOut {
  float4 pos : POSITION;
  float2 uv : TEXCOORD0;
};

#ifdef VSH
#ifndef WORLD_HLSLI
float4 clip_to_uv : register(c16);
#endif
VsOut vsh(float3 p : POSITION) {
  VsOut o;
  o.pos = float4(p.xy, 0.5, 1);
  o.uv = p.xy * clip_to_uv.xy + clip_to_uv.zw;
  return o;
}
#endif

#endif
