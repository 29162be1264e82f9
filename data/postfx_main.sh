// The final image: scene colour plus a little of the bloom, then the frame
// colour laid over it by its alpha (fades and flashes of the game). The bloom
// of a wide bright field is about that field's colour: at 0.11 of it a sky of
// luminance 0.9 glows without turning white.
#include "fullTarget.hlsli"
#ifdef PSH
float4 frame_color : register(c1);
sampler2D sceneTex : register(s0);
sampler2D bloomTex : register(s1);

float4 psh(VsOut i) : COLOR0 {
  float3 c = tex2D(sceneTex, i.uv).rgb + tex2D(bloomTex, i.uv).rgb * 0.11;
  return float4(lerp(c, frame_color.rgb, frame_color.a), 1);
}
#endif
