// The sky quad 10 units ahead of the camera: the sky colour along each view
// ray, the sun disc and, where the sky is dark, stars from the noise texture.
#include "world.hlsli"

#ifdef PSH
sampler2D noiseTex : register(s0);
#endif

struct VsOut {
  float4 pos : POSITION;
  float3 dir : TEXCOORD0;
};

#ifdef VSH
VsOut vsh(float3 p : POSITION) {
  VsOut o;
  o.pos = world_to_clip(p);
  o.dir = p - view_itm[3].xyz;
  return o;
}
#endif

#ifdef PSH
float4 psh(VsOut i) : COLOR0 {
  float3 d = normalize(i.dir);
  float3 c = sky_colour(d, sky_sun.xyz) + sun_disc(d, sky_sun.xyz, sky_sun.w);
  float star = tex2D(noiseTex, d.xz / (d.y + 1.0) * 3.0).r > 0.997 ? 1.0 : 0.0;
  float dark = saturate(1.0 - dot(c, float3(0.3, 0.5, 0.2)) * 6.0);
  c += star * dark * saturate(d.y * 8.0) * 0.8;
  return float4(c, 1);
}
#endif
