// Rounded boxes with an offset copy behind them (a shadow or a glow), and the
// lines drawn as boxes with no corners. Positions are pixels from the top-left
// corner; the box is its centre and size, the radii per corner (top-left,
// top-right, bottom-right, bottom-left) in pixels, the parameters the copy's
// offset and growth around 128 and the edge softness in pixels; t is how far
// the copy fades out beyond its grown edge (t < 0: no copy). Alpha is
// premultiplied.
float4 pixelToClip : register(c16);  // 2 / W, -2 / H, -1 - 0.5 / W, 1 + 0.5 / H

struct VsOut {
  float4 pos : POSITION;
  float2 pixel : TEXCOORD0;
  float4 box : TEXCOORD1;
  float4 radii : TEXCOORD2;
  float4 params : TEXCOORD3;
  float t : TEXCOORD4;
  float4 col0 : COLOR0;
  float4 col1 : COLOR1;
};

#ifdef VSH
VsOut vsh(float2 p : POSITION, float4 box : TEXCOORD0, float4 radii : TEXCOORD1, float4 c0 : COLOR0,
          float4 c1 : COLOR1, float4 params : TEXCOORD2, float t : TEXCOORD3) {
  VsOut o;
  o.pos = float4(p * pixelToClip.xy + pixelToClip.zw, 0.5, 1);
  o.pixel = p;
  o.box = box;
  o.radii = radii * 255;
  o.params = float4(params.xyz * 255 - 128, max(params.w * 255, 0.5));
  o.t = t;
  o.col0 = c0;
  o.col1 = c1;
  return o;
}
#endif

#ifdef PSH
// Signed distance from the box of half size h around the origin, corners rounded by r.
float box_distance(float2 p, float2 h, float4 radii) {
  float r = p.x < 0 ? (p.y < 0 ? radii.x : radii.w) : (p.y < 0 ? radii.y : radii.z);
  r = min(r, min(h.x, h.y));
  float2 q = abs(p) - h + r;
  return length(max(q, 0)) + min(max(q.x, q.y), 0) - r;
}

float4 psh(VsOut i) : COLOR0 {
  float2 hs = i.box.zw * 0.5;
  float2 p = i.pixel - i.box.xy;
  float a0 = saturate(0.5 - box_distance(p, hs, i.radii) / (2 * i.params.w)) * i.col0.a;
  float a1 = 0;
  if (i.t >= 0) {
    float d = box_distance(p - i.params.xy, hs + i.params.z, i.radii + i.params.z);
    a1 = saturate(1 - d / max(i.t, 0.5)) * i.col1.a * (1 - a0);
  }
  return float4(i.col0.rgb * a0 + i.col1.rgb * a1, a0 + a1);
}
#endif
