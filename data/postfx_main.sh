// The final image: scene colour plus bloom, then the frame colour laid over it
// by its alpha (fades and flashes of the game).
#ifdef VSH
float4 clip_to_uv : register(c16);
#endif
#ifdef PSH
float4 frame_color : register(c1);
sampler2D sceneTex : register(s0);
sampler2D bloomTex : register(s1);
#endif

struct VsOut {
  float4 pos : POSITION;
  float2 uv : TEXCOORD0;
};

#ifdef VSH
VsOut vsh(float3 p : POSITION) {
  VsOut o;
  o.pos = float4(p.xy, 0.5, 1);
  o.uv = p.xy * clip_to_uv.xy + clip_to_uv.zw;
  return o;
}
#endif

#ifdef PSH
float4 psh(VsOut i) : COLOR0 {
  float3 c = tex2D(sceneTex, i.uv).rgb + tex2D(bloomTex, i.uv).rgb * 0.5;
  return float4(lerp(c, frame_color.rgb, frame_color.a), 1);
}
#endif
