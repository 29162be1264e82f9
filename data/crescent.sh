// Crescents: a disc of radius a around the centre less a disc of the same
// radius moved right by the fourth value ((a + 0.5) * b * 2, so b = 0 leaves
// nothing and b = 1 the whole disc), both with a one-pixel soft edge. Alpha
// is premultiplied.
float4 pixelToClip : register(c16);  // 2 / W, -2 / H, -1 - 0.5 / W, 1 + 0.5 / H

struct VsOut {
  float4 pos : POSITION;
  float2 pixel : TEXCOORD0;
  float4 shape : TEXCOORD1;
  float4 col : COLOR0;
};

#ifdef VSH
VsOut vsh(float2 p : POSITION, float4 shape : TEXCOORD0, float4 c : COLOR0) {
  VsOut o;
  o.pos = float4(p * pixelToClip.xy + pixelToClip.zw, 0.5, 1);
  o.pixel = p;
  o.shape = shape;
  o.col = c;
  return o;
}
#endif

#ifdef PSH
float4 psh(VsOut i) : COLOR0 {
  float2 p = i.pixel - i.shape.xy;
  float inside = saturate(i.shape.z + 0.5 - length(p));
  float bite = saturate(i.shape.z + 0.5 - length(p - float2(i.shape.w, 0)));
  float a = i.col.a * inside * (1 - bite);
  return float4(i.col.rgb * a, a);
}
#endif
