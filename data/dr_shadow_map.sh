// The sun-shadow term of every geometry pixel (1 lit, 0 shadowed): the world
// position is rebuilt from the depth target and the view ray, then tested
// against the terrain's sun map and the cascade of the shadow map that covers
// its distance. The lookup takes no per-frame jitter: the sample offset of c15
// comes from the game's shared generator, whose draws follow the task
// threads, and a shadow filtered over jittered frames made the same world
// differ from run to run.
#include "world.hlsli"

#ifdef PSH
float4 cascade_far : register(c17);       // far distance of each cascade / far
float4 cascade_tm[16] : register(c18);    // world to (u, v, light depth), 4 rows per cascade
float4 overview_tm[4] : register(c34);
float4 cascade_params[2] : register(c38);
float4 overview_params : register(c40);
sampler2D sunMap : register(s0);
sampler2D depthTex : register(s8);
sampler2D colourTex : register(s10);
sampler2D shadowMap : register(s11);
#endif

#include "viewRay.hlsli"

#ifdef PSH
float3 to_map(float3 w, float4 r0, float4 r1, float4 r2, float4 r3) {
  return (w.x * r0 + w.y * r1 + w.z * r2 + r3).xyz;
}

// How a receiver at light depth z fares against the caster nearest the light
// at its texel. A plain surface is shadowed by any caster in front of it. A
// splat stands for a patch of leaves or broken stone: the splats of one crown
// overlap by their size along the light, so one lying just behind its
// neighbours is not shadowed by them; deeper inside the crown the shade grows
// over some depth of foliage, and a splat in shade keeps half the light that
// comes through the gaps of what casts it instead of sinking to black.
#define PLAIN_SHADOW_BIAS 0.05
#define SPLAT_SHADOW_BIAS 0.5
#define SPLAT_SHADOW_FADE 2.0
#define SPLAT_SHADOW_FLOOR 0.5
float caster_light(float caster, float z, bool splat) {
  if (!splat) return caster > z + PLAIN_SHADOW_BIAS ? 0.0 : 1.0;
  return lerp(SPLAT_SHADOW_FLOOR, 1.0, saturate(1.0 - (caster - z - SPLAT_SHADOW_BIAS) / SPLAT_SHADOW_FADE));
}

float cascade_light(float3 w, float dist, bool splat) {
  float3 m;
  if (dist < cascade_far.x) {
    m = to_map(w, cascade_tm[0], cascade_tm[1], cascade_tm[2], cascade_tm[3]);
  } else if (dist < cascade_far.y) {
    m = to_map(w, cascade_tm[4], cascade_tm[5], cascade_tm[6], cascade_tm[7]);
  } else if (dist < cascade_far.z) {
    m = to_map(w, cascade_tm[8], cascade_tm[9], cascade_tm[10], cascade_tm[11]);
  } else if (dist < cascade_far.w) {
    m = to_map(w, cascade_tm[12], cascade_tm[13], cascade_tm[14], cascade_tm[15]);
  } else {
    return 1.0;
  }
  float caster = tex2Dlod(shadowMap, float4(m.xy, 0, 0)).r;
  return caster_light(caster, m.z, splat);
}

float4 psh(VsOut i) : COLOR0 {
  float depth = unpack_depth(tex2D(depthTex, i.uv).rgb);
  if (depth >= 0.999) return float4(1, 1, 1, 1);
  float3 w = cam_pos.xyz + i.ray * depth;
  float land = sun_map_light(tex2Dlod(sunMap, float4(w.xz / 512.0, 0, 0)).rg, w.y);
  // Depths and cascade distances are both fractions of the far plane.
  bool splat = tex2D(colourTex, i.uv).a < (FACING_SPLAT + FACING_PLAIN) * 0.5;
  float lit = min(land, cascade_light(w, depth, splat));
  return float4(lit, lit, lit, 1);
}
#endif
