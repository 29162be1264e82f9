// Glow and blend particles: one quad of four short2 corners instanced per
// 40-byte record (position; size and roll; colour; atlas cell centre and half
// extent), turned by its roll in the camera's plane.
//
// Low mode (LOW_MODE) blends straight into the scene with premultiplied alpha
// against the depth buffer. Otherwise the particles go into two quarter-size
// targets, cleared to (0, 0, 0, 1), that add colour and multiply alpha by
// (1 - a): target 0 gathers the blend particles' premultiplied colour and, in
// its alpha, how much of the scene still shows; target 1 the glow. With the
// depth test off, a particle covers the part of its quarter-size pixel that
// lies behind it, found from the nearest and farthest scene depth there (s12).
struct PartOut {
  float4 pos : POSITION;
  float4 col : COLOR0;
  float3 uvz : TEXCOORD0;  // atlas u, v; view depth / far
};

#ifdef VSH
float4 glob_tm[4] : register(c0);
float4 view_itm[4] : register(c4);
float4 depth_col : register(c9);

PartOut vsh(float2 corner : POSITION10, float3 centre : POSITION0, float2 sizeRoll : POSITION1, float4 col : COLOR0,
            float4 cell : TEXCOORD0) {
  float s = sin(sizeRoll.y), c = cos(sizeRoll.y);
  float2 k = float2(corner.x * c - corner.y * s, corner.x * s + corner.y * c) * sizeRoll.x;
  float3 w = centre + k.x * view_itm[0].xyz + k.y * view_itm[1].xyz;
  PartOut o;
  o.pos = w.x * glob_tm[0] + w.y * glob_tm[1] + w.z * glob_tm[2] + glob_tm[3];
  o.col = col;
  o.uvz = float3(cell.xy + corner * cell.zw, dot(float4(w, 1), depth_col));
  return o;
}
#endif

#ifdef PSH
sampler2D atlas : register(s0);
#ifndef LOW_MODE
float4 low_texel : register(c16);  // 1 / quarter width, 1 / quarter height
sampler2D lowDepth : register(s12);

// The share of this quarter-size pixel whose scene lies behind depth z.
float scene_behind(float z, float2 vpos) {
  float2 d = tex2D(lowDepth, (floor(vpos) + 0.5) * low_texel.xy).rg;
  return saturate((d.y - z) / max(d.y - d.x, 1.0 / 4096.0));
}
#endif

// The particle's premultiplied colour and its alpha at this pixel.
float4 particle_colour(PartOut i, float2 vpos) {
  float4 c = tex2D(atlas, i.uvz.xy) * i.col;
#ifndef LOW_MODE
  c.a *= scene_behind(i.uvz.z, vpos);
#endif
  return float4(c.rgb * c.a, c.a);
}
#endif
