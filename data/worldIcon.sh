// World icons on the universe map: a disc of radius 1 in (u, v) filled with
// colour 1 and rimmed with colour 0, and, when colour 2 is not transparent, a
// ring around it out to radius 1.5. Colour 1's alpha is the edge softness
// 765 / size: the edges are about three pixels wide at any size. Alpha is
// premultiplied.
float4 pixelToClip : register(c16);  // 2 / W, -2 / H, -1 - 0.5 / W, 1 + 0.5 / H

struct VsOut {
  float4 pos : POSITION;
  float2 uv : TEXCOORD0;
  float4 rim : COLOR0;
  float4 body : COLOR1;
  float4 ring : TEXCOORD1;
};

#ifdef VSH
VsOut vsh(float4 p : POSITION, float4 c0 : COLOR0, float4 c1 : COLOR1, float4 c2 : COLOR2) {
  VsOut o;
  o.pos = float4(p.xy * pixelToClip.xy + pixelToClip.zw, 0.5, 1);
  o.uv = p.zw;
  o.rim = c0;
  o.body = c1;
  o.ring = c2;
  return o;
}
#endif

#ifdef PSH
float4 psh(VsOut i) : COLOR0 {
  float r = length(i.uv);
  float soft = max(i.body.a * (255.0 / 765.0), 0.001);  // one pixel in (u, v), times three
  float disc = saturate((1 - r) / soft);
  float inner = saturate((0.8 - r) / soft);
  float3 fill = lerp(i.rim.rgb, i.body.rgb, inner);
  float ring = i.ring.a * saturate((0.12 - abs(r - 1.3)) / soft);
  float a = max(disc, ring);
  float3 c = disc >= ring ? fill : i.ring.rgb;
  return float4(c * a, a);
}
#endif
