// Textured UI images: the texel times the vertex colour, alpha premultiplied.
float4 pixelToClip : register(c16);  // 2 / W, -2 / H, -1 - 0.5 / W, 1 + 0.5 / H

sampler2D image : register(s0);

struct VsOut {
  float4 pos : POSITION;
  float4 col : COLOR0;
  float2 uv : TEXCOORD0;
};

#ifdef VSH
VsOut vsh(float2 p : POSITION, float4 c : COLOR0, float2 uv : TEXCOORD0) {
  VsOut o;
  o.pos = float4(p * pixelToClip.xy + pixelToClip.zw, 0.5, 1);
  o.col = c;
  o.uv = uv;
  return o;
}
#endif

#ifdef PSH
float4 psh(VsOut i) : COLOR0 {
  float4 c = tex2D(image, i.uv) * i.col;
  return float4(c.rgb * c.a, c.a);
}
#endif
