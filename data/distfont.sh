// Distance-field text. The page holds a distance field in its one channel:
// 0.5 on the glyph's outline, rising inside, one unit across twice the
// spread. The packed parameters carry the threshold of the main layer
// (alpha), of the second layer (blue) and the second layer's texture shift
// ((0.5 - red, 0.5 - green) / 8 in texture units). The second layer is drawn
// under the main one with a ramp as wide as its threshold lies outside the
// outline, so it reads as a soft shadow. Output is premultiplied.
float4 pixelToClip : register(c16);  // 2 / W, -2 / H, -1 - 0.5 / W, 1 + 0.5 / H

sampler2D page : register(s0);

struct VsOut {
  float4 pos : POSITION;
  float4 col : COLOR0;
  float4 col2 : COLOR1;
  float2 uv : TEXCOORD0;
  float4 params : TEXCOORD1;
};

#ifdef VSH
VsOut vsh(float4 p : POSITION, float4 c : COLOR0, float4 c2 : COLOR1, float2 t : TEXCOORD0,
          float4 params : TEXCOORD1) {
  VsOut o;
  o.pos = float4(p.xy * pixelToClip.xy + pixelToClip.zw, 0.5, 1);
  o.col = c;
  o.col2 = c2;
  o.uv = t;
  o.params = params;
  return o;
}
#endif

#ifdef PSH
float layer(float d, float threshold, float ramp) {
  return saturate((d - threshold) / max(ramp, 0.0001));
}

float4 psh(VsOut i) : COLOR0 {
  float d = tex2D(page, i.uv).r;
  float fw = max(abs(ddx(d)) + abs(ddy(d)), 0.0001);
  float2 shift = (0.5 - i.params.xy) * 0.125;
  float d2 = tex2D(page, i.uv - shift).r;
  float mainCover = layer(d, i.params.w, fw) * i.col.a;
  float secondCover = layer(d2, i.params.z, 0.5 - i.params.z + fw) * i.col2.a;
  float3 rgb = i.col.rgb * mainCover + i.col2.rgb * secondCover * (1 - mainCover);
  return float4(rgb, mainCover + secondCover * (1 - mainCover));
}
#endif
