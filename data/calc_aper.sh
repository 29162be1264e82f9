// Aperture: the share of the sky's light a level cell receives over the
// surrounding terrain. Along each of DIRS directions the march finds the
// steepest rise of the surface (land and fluid); the sky above that horizon
// counts, weighted by the cosine a level surface gives it: a horizon at angle
// b leaves cos(b)^2 = 1 / (1 + rise^2) of that direction's light (the solid
// angle alone, 1 - sin(b), undercounts the light from high above). QUALITY
// 0..2 takes 4, 8 or 12 directions.
#include "worldCodes.hlsli"
#include "terrainPass.hlsli"

#if QUALITY == 0
#define DIRS 4
#define STEPS 6
#elif QUALITY == 1
#define DIRS 8
#define STEPS 8
#else
#define DIRS 12
#define STEPS 10
#endif

#ifdef PSH
sampler2D heights : register(s0);

float4 psh(PassOut i) : COLOR0 {
  float h0 = surface_at(heights, i.uv);
  float sky = 0;
  for (int k = 0; k < DIRS; k++) {
    float a = (float(k) + 0.5) * (6.2831853 / DIRS);
    float2 dir = float2(cos(a), sin(a));
    float rise = 0;
    for (int s = 1; s <= STEPS; s++) {
      float dist = float(s * s) * (32.0 / (STEPS * STEPS)) + float(s);
      rise = max(rise, (surface_at(heights, i.uv + dir * dist * pass_params.xy) - h0) / dist);
    }
    sky += 1.0 / (1.0 + rise * rise);
  }
  return float4(sky.xxx / DIRS, 1);
}
#endif
