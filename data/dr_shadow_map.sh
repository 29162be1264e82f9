// The sun-shadow term of every geometry pixel (1 lit, 0 shadowed): the world
// position is rebuilt from the depth target and the view ray, then tested
// against the terrain's sun map and the cascade of the shadow map that covers
// its distance. Where water lies in front it is the water's surface: the sun
// map's heights include the fluids, so a sea floor lies in the shade of its
// own sea, and the light that reaches what lies under water is the light on
// its surface. The lookup takes no per-frame jitter: the sample offset of c15
// comes from the game's shared generator, whose draws follow the task
// threads, and a shadow filtered over jittered frames made the same world
// differ from run to run. It is filtered in space instead (filtered_light).
#include "world.hlsli"

#ifdef PSH
float4 cascade_far : register(c17);       // far distance of each cascade / far
float4 cascade_tm[16] : register(c18);    // world to (u, v, light depth), 4 rows per cascade
float4 overview_tm[4] : register(c34);
float4 cascade_params[2] : register(c38);
float4 overview_params : register(c40);  // zw: the size of a texel of the big map
sampler2D sunMap : register(s0);
sampler2D depthTex : register(s8);
sampler2D normalTex : register(s9);
sampler2D colourTex : register(s10);
sampler2D shadowMap : register(s11);
sampler2D waterTex : register(s13);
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

// How the light depth of a plain receiver's plane changes per texture unit
// along u and v, from its normal n and the rows of its cascade's matrix (u and
// v grow along the light frame's x and y, the depth along the light). A
// surface nearly edge-on to the light is shaded by its facing anyway: the
// slope is capped there.
float2 plane_slope(float3 n, float4 r0, float4 r1, float4 r2) {
  float3 gu = float3(r0.x, r1.x, r2.x), gv = float3(r0.y, r1.y, r2.y), gz = float3(r0.z, r1.z, r2.z);
  return -float2(dot(n, gu) / dot(gu, gu), dot(n, gv) / dot(gv, gv)) / max(dot(n, gz), 0.2);
}

// The light of a receiver at map position m, filtered over the 4 x 4 texels
// around it: each texel's caster is compared on its own and the comparisons
// are weighted by a box of three texels slid bilinearly, so a shadow's edge
// fades over three texels instead of stepping from texel to texel, and a
// texel no caster covered inside a shadow (a gap between a crown's splats)
// lets through at most a ninth of the light. The receiver's depth follows its
// plane to each texel's centre, so a lit wall does not shade itself.
float filtered_light(float3 m, float2 slope, bool splat) {
  float texel = overview_params.z;
  float2 p = m.xy / texel - 0.5;
  float2 base = floor(p);
  float2 f = p - base;
  float wx[4] = {1.0 - f.x, 1.0, 1.0, f.x};
  float wy[4] = {1.0 - f.y, 1.0, 1.0, f.y};
  float light = 0.0;
  for (int j = 0; j < 4; j++) {
    for (int i = 0; i < 4; i++) {
      float2 t = base + float2(i - 1, j - 1);
      float caster = tex2Dlod(shadowMap, float4((t + 0.5) * texel, 0, 0)).r;
      light += wx[i] * wy[j] * caster_light(caster, m.z + dot((t - p) * texel, slope), splat);
    }
  }
  return light / 9.0;
}

float cascade_light(float3 w, float dist, float3 n, bool splat) {
  float4 r0, r1, r2, r3;
  if (dist < cascade_far.x) {
    r0 = cascade_tm[0], r1 = cascade_tm[1], r2 = cascade_tm[2], r3 = cascade_tm[3];
  } else if (dist < cascade_far.y) {
    r0 = cascade_tm[4], r1 = cascade_tm[5], r2 = cascade_tm[6], r3 = cascade_tm[7];
  } else if (dist < cascade_far.z) {
    r0 = cascade_tm[8], r1 = cascade_tm[9], r2 = cascade_tm[10], r3 = cascade_tm[11];
  } else if (dist < cascade_far.w) {
    r0 = cascade_tm[12], r1 = cascade_tm[13], r2 = cascade_tm[14], r3 = cascade_tm[15];
  } else {
    return 1.0;
  }
  // A splat's normal says little of the crown it lies in: its depth bias covers its neighbours instead.
  float2 slope = splat ? float2(0, 0) : plane_slope(n, r0, r1, r2);
  return filtered_light(to_map(w, r0, r1, r2, r3), slope, splat);
}

float4 psh(VsOut i) : COLOR0 {
  float depth = unpack_depth(tex2D(depthTex, i.uv).rgb);
  float4 water = tex2D(waterTex, i.uv);
  float waterDepth = unpack_depth(water.rgb);
  bool onWater = water_in_front(water, waterDepth, depth);
  if (onWater) depth = waterDepth;
  if (depth >= 0.999) return float4(1, 1, 1, 1);
  float3 w = cam_pos.xyz + i.ray * depth;
  float land = sun_map_light(tex2Dlod(sunMap, float4(w.xz / 512.0, 0, 0)).rg, w.y);
  // Depths and cascade distances are both fractions of the far plane.
  bool splat = !onWater && tex2D(colourTex, i.uv).a < (FACING_SPLAT + FACING_PLAIN) * 0.5;
  float3 n = onWater ? float3(0, 1, 0) : decode_normal(tex2D(normalTex, i.uv).rgb);
  float lit = min(land, cascade_light(w, depth, n, splat));
  return float4(lit, lit, lit, 1);
}
#endif
