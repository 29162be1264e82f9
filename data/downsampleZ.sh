// The scene's depth at quarter size: for each 4 x 4 block of the depth target
// (s8, view depth / far packed in rgb) its nearest and farthest depth in r
// and g. c16 holds the size of one full-size texel.
#include "worldCodes.hlsli"

struct VsOut {
  float4 pos : POSITION;
};

#ifdef VSH
VsOut vsh(float3 p : POSITION) {
  VsOut o;
  o.pos = float4(p.xy, 0.5, 1);
  return o;
}
#endif

#ifdef PSH
float4 full_texel : register(c16);
sampler2D depthTex : register(s8);

float4 psh(float2 vpos : VPOS) : COLOR0 {
  float2 base = floor(vpos) * 4.0 + 0.5;
  float nearest = 1.0, farthest = 0.0;
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) {
      float2 uv = (base + float2(x, y)) * full_texel.xy;
      float d = unpack_depth(tex2Dlod(depthTex, float4(uv, 0, 0)).rgb);
      nearest = min(nearest, d);
      farthest = max(farthest, d);
    }
  return float4(nearest, farthest, 0, 1);
}
#endif
