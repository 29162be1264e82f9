// The bitmap font and 2D primitives. Vertices are whole pixels from the
// bottom-left corner and texels of the bound texture; a vertex with u < 0 is
// untextured and takes its colour as it is.
float4 pixelToClip : register(c16);  // 2 / W, 2 / H, -1 - 0.5 / W, -1 + 0.5 / H
float4 texelToUv : register(c17);    // 1 / texture width, 1 / texture height

sampler2D fontTex : register(s0);

struct VsOut {
  float4 pos : POSITION;
  float4 col : COLOR0;
  float3 uv : TEXCOORD0;  // z: 1 for untextured vertices
};

#ifdef VSH
VsOut vsh(float4 p : POSITION, float4 c : COLOR0, float4 t : TEXCOORD0) {
  VsOut o;
  o.pos = float4(p.xy * pixelToClip.xy + pixelToClip.zw, 0.5, 1);
  o.col = c;
  o.uv = float3(t.xy * texelToUv.xy, t.x < 0 ? 1 : 0);
  return o;
}
#endif

#ifdef PSH
float4 psh(VsOut i) : COLOR0 {
  float4 texel = tex2D(fontTex, i.uv.xy);
  return i.col * lerp(texel, float4(1, 1, 1, 1), i.uv.z);
}
#endif
