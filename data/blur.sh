// The loading screen's background blur: four bilinear taps around each pixel,
// offset by c0.xy on both diagonals, averaged and tinted by c1. Vertex
// constant 17 maps clip space to texture space with the half-pixel offset.
struct VsOut {
  float4 pos : POSITION;
  float2 uv : TEXCOORD0;
};

#ifdef VSH
float4 clip_to_uv : register(c17);
VsOut vsh(float3 p : POSITION) {
  VsOut o;
  o.pos = float4(p.xy, 0.5, 1);
  o.uv = p.xy * clip_to_uv.xy + clip_to_uv.zw;
  return o;
}
#endif

#ifdef PSH
float4 tap : register(c0);
float4 tint : register(c1);
sampler2D source : register(s0);

float4 psh(VsOut i) : COLOR0 {
  float2 a = tap.xy, b = float2(-tap.y, tap.x);
  float4 c = tex2D(source, i.uv + a) + tex2D(source, i.uv - a) + tex2D(source, i.uv + b) + tex2D(source, i.uv - b);
  return float4(c.rgb * 0.25 * tint.rgb, tint.a);
}
#endif
