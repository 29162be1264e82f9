// Trails and lightning bolts in the opaque phase of the world draw: 28-byte
// vertices (world position, colour, atlas u, v and the trail's texZ), drawn
// with depth like any surface. Their fading alpha becomes a screen-door
// pattern (moved every frame by c15, so the temporal filter at high quality
// smooths it), since the opaque phase does not blend. texZ brightens: the
// texel times the colour times (1 + texZ).
#include "world.hlsli"

struct TrailOut {
  float4 pos : POSITION;
  float4 col : COLOR0;
  float4 uvz : TEXCOORD0;  // u, v, texZ, view depth / far
};

#ifdef VSH
TrailOut vsh(float3 p : POSITION0, float4 col : COLOR0, float3 uvz : TEXCOORD0) {
  TrailOut o;
  o.pos = world_to_clip(p);
  o.col = col;
  o.uvz = float4(uvz, dot(float4(p, 1), depth_col));
  return o;
}
#endif

#ifdef PSH
sampler2D atlas : register(s0);

// The trail's colour at this pixel; pixels its alpha leaves out are discarded.
float3 trail_colour(TrailOut i, float2 vpos) {
  float4 c = tex2D(atlas, i.uvz.xy) * i.col;
  float2 p = floor(vpos) + floor(sample_offset.xy * 4.0);
  float threshold = frac(52.9829189 * frac(dot(p, float2(0.06711056, 0.00583715))));
  clip(c.a - threshold - 1.0 / 512.0);
  return c.rgb * (1.0 + i.uvz.z);
}
#endif
