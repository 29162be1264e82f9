// ImGui's vertices: pixels from the top-left corner, texture coordinates and a
// colour. Stage 0 is the command's texture; c0.x is 0 for the font atlas (one
// channel of glyph coverage) and 1 for a colour texture.

sampler2D tex : register(s0);

struct VsOut {
  float4 pos : POSITION;
  float4 col : COLOR0;
  float2 uv : TEXCOORD0;
};

#ifdef VSH
float4 pixelToClip : register(c16);  // 2 / W, -2 / H, -1 - 0.5 / W, 1 + 0.5 / H

VsOut vsh(float2 p : POSITION, float2 t : TEXCOORD0, float4 c : COLOR0) {
  VsOut o;
  o.pos = float4(p * pixelToClip.xy + pixelToClip.zw, 0.5, 1);
  o.col = c.bgra;  // ImGui packs red in the low byte, the declaration reads it as blue
  o.uv = t;
  return o;
}
#endif

#ifdef PSH
float4 colourTexture : register(c0);

float4 psh(VsOut i) : COLOR0 {
  float4 texel = tex2D(tex, i.uv);
  float4 atlas = float4(1, 1, 1, texel.r);
  return i.col * lerp(atlas, texel, colourTexture.x);
}
#endif
