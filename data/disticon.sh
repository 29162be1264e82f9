// Distance-field icons. The atlas holds each icon's colours in red, green and
// blue and its distance field in alpha (0.5 on the outline). The main layer's
// colour is the texel's channels weighted by c2, c3 and c4 plus c5; the
// second layer, in c1, is the same shape shifted and widened as with text
// (see distfont.sh for the packed parameters). Output is premultiplied.
float4 pixelToClip : register(c16);  // 2 / W, -2 / H, -1 - 0.5 / W, 1 + 0.5 / H

sampler2D atlas : register(s0);

struct VsOut {
  float4 pos : POSITION;
  float4 c1 : COLOR0;
  float4 params : COLOR1;
  float2 uv : TEXCOORD0;
  float4 c2 : TEXCOORD1;
  float4 c3 : TEXCOORD2;
  float4 c4 : TEXCOORD3;
  float4 c5 : TEXCOORD4;
};

#ifdef VSH
VsOut vsh(float4 p : POSITION, float4 c1 : COLOR0, float4 params : COLOR1, float2 t : TEXCOORD0,
          float4 c2 : TEXCOORD1, float4 c3 : TEXCOORD2, float4 c4 : TEXCOORD3, float4 c5 : TEXCOORD4) {
  VsOut o;
  o.pos = float4(p.xy * pixelToClip.xy + pixelToClip.zw, 0.5, 1);
  o.c1 = c1;
  o.params = params;
  o.uv = t;
  o.c2 = c2;
  o.c3 = c3;
  o.c4 = c4;
  o.c5 = c5;
  return o;
}
#endif

#ifdef PSH
float layer(float d, float threshold, float ramp) {
  return saturate((d - threshold) / max(ramp, 0.0001));
}

float4 psh(VsOut i) : COLOR0 {
  float4 texel = tex2D(atlas, i.uv);
  float fw = max(abs(ddx(texel.a)) + abs(ddy(texel.a)), 0.0001);
  float2 shift = (0.5 - i.params.xy) * 0.125;
  float d2 = tex2D(atlas, i.uv - shift).a;
  float4 col = saturate(texel.r * i.c2 + texel.g * i.c3 + texel.b * i.c4 + i.c5);
  float mainCover = layer(texel.a, i.params.w, fw) * col.a;
  float secondCover = layer(d2, i.params.z, 0.5 - i.params.z + fw) * i.c1.a;
  float3 rgb = col.rgb * mainCover + i.c1.rgb * secondCover * (1 - mainCover);
  return float4(rgb, mainCover + secondCover * (1 - mainCover));
}
#endif
