// What every shader of the world draw agrees on: the constant registers the
// scene sets, the meaning of the sky vectors, the sky, sun and fog functions,
// the value shadow casters write, and the layout of the high-quality targets.
// A shader includes this file after defining VSH or PSH (the compiler does).
//
// Vertex constant registers of the world draw:
//   c0..c3   world to clip (jittered in the geometry passes); in shadow passes
//            world to light clip
//   c4..c7   camera to world (cur_view_itm); in shadow passes light to world
//   c8       (fog on 1/0, 1 / brush atlas cells, 0, 1 / far or 0)
//   c9       view depth per world position / far; in shadow passes light depth
//   c16      full-target passes: clip to texture (0.5, -0.5, 0.5 + 0.5/w, 0.5 + 0.5/h)
//   c17..c19 view-ray rows: camera right, up, forward scaled to reach depth 1
//   c30      (sun direction xyz, cos of the sun's angular radius)
//   c31..c42 the twelve sky vectors
//   c43      light direction (the sun, lifted when it is low)
//   c44..c107 x: how much wider a splat of each brush cell is drawn, less 1 (point clouds)
// Pixel constant registers:
//   c0       (sun direction xyz, cos of the sun's angular radius) for the sky quad
//   c1..c12  the twelve sky vectors
//   c13      light direction
//   c14      (seconds of game clock, 0, 0, 0)
//   c15      per-frame sample offset in [0, 1)
//   c16      camera position
//   c17      shadow cascade far distances / far (shadow pass); (wd, ht, 1/wd, 1/ht)
//   c18..c33 shadow cascade matrices, world to (u, v, light depth), 4 rows each
//   c34..c37 shadow overview matrix, world to (u, v, height)
//   c38..c39 shadow texture units per light unit, (x0, y0, x1, y1), (x2, y2, x3, y3)
//   c40      (1/512, 1/512) for the overview, then (1, 1) / the big map's size
// Samplers: s4 noise.dds (point, wrap), s7 brush atlas, s8..s10 geometry
// targets, s11 shadow map / shadow term, s12 overview map / water target.
//
// Sky vectors (x, y, z; w unused). The defaults give a clear day:
//   0  horizon base colour: the air's own light at the horizon
//   1  horizon glow: light the sun adds low in the sky (sunset)
//   2  the glow's extinction per channel along the line of sight
//   3  ambient colour added to sky and surfaces alike (night light)
//   4  x: strength of the scattered zenith colour
//   5  x: strength of the halo around the sun
//   6  x: strength of the sun disc
//   7  scattering colour per channel: a blue sky above, red light at dusk
//   8  x: sunlight intensity on surfaces, y: moonlight intensity on surfaces
//   9  x: haze thickness: the height of the horizon band and the fog density
//   10 horizon colour = v0 + v1 exp(-v2 / 0.2) (long path through the glow)
//   11 upper colour   = v0 + v1 exp(-v2)       (unit path)
//
// High-quality targets, all A8R8G8B8 (GeometryTargets in worldCodes.hlsli):
//   postfx_screen_tex[3]  depth: view depth / far packed in rgb, 24 bits
//                         (pack_depth); cleared to 0x00FFFFFF = "far, no
//                         geometry" (rgb 1 is the farthest depth)
//   postfx_screen_tex[0]  normal (rgb = encode_normal(n), a material: MATERIAL_LIT
//                         or MATERIAL_EMISSIVE); not cleared
//   postfx_screen_tex[1]  colour (rgb albedo, a the share of the sunlight that
//                         follows the normal: FACING_PLAIN or FACING_SPLAT);
//                         not cleared
//   postfx_screen_tex[2]  water: depth of the water surface packed as in [3],
//                         a its opacity; cleared as [3]
//
// Shadow maps (A16B16G16R16F, cleared to -512 and blended with MAX): a caster
// writes its light-space depth (position . c9) into every channel, so the
// texel keeps the caster nearest the light; the overview keeps the highest top.
#ifndef WORLD_HLSLI
#define WORLD_HLSLI

#define SHADOW_EMPTY (-512.0)

#include "worldCodes.hlsli"

// Declared here in register order (the constant block's members must rise);
// a shader declares only registers above the last one here.
#ifdef VSH
float4 glob_tm[4] : register(c0);
float4 view_itm[4] : register(c4);
float4 world_params : register(c8);
float4 depth_col : register(c9);
float4 clip_to_uv : register(c16);
float4 view_ray[3] : register(c17);
float4 sky_sun : register(c30);
float4 sky_vec[12] : register(c31);
float4 sky_light : register(c43);
#else
float4 sky_sun : register(c0);
float4 sky_vec[12] : register(c1);
float4 sky_light : register(c13);
float4 game_time : register(c14);
float4 sample_offset : register(c15);
float4 cam_pos : register(c16);
#endif

#ifdef VSH
// Row-vector transform of a world position by four constant rows.
float4 world_to_clip(float3 p) { return p.x * glob_tm[0] + p.y * glob_tm[1] + p.z * glob_tm[2] + glob_tm[3]; }
// Texture coordinates of a full-target pass's clip position.
float2 full_target_uv(float2 clip) { return clip * clip_to_uv.xy + clip_to_uv.zw; }
#endif

float3 sky_horizon_colour() { return sky_vec[10].xyz; }
float3 sky_upper_colour() { return sky_vec[11].xyz; }

// Sunlight reaching the ground from direction s: white from overhead (the
// eye is adapted to the noon sun), reddened by the air it crosses beyond the
// overhead path as it sinks, fading out as it sets.
float3 sun_light(float3 s) {
  float extraAirMass = 1.0 / (max(s.y, 0.0) + 0.05) - 1.0 / 1.05;
  float3 transmit = exp(-sky_vec[7].xyz * 0.01 * extraAirMass);
  return sky_vec[8].x * 0.5 * transmit * smoothstep(-0.1, 0.05, s.y);
}

// Moonlight, the script's vector 8 y, counted as the sunlight is (half of
// vector 8 x reaches the land; at twice that the moonlit land outshone the
// sunlit): a cold white from high above on the side away from the sun,
// strong enough that the eye adapted to the dark reads the land, the sea and
// what stands on them, yet well below the day's light. The sun's shadows do not
// hold for it. The moonlit air lights every side by MOON_AIR of it, as the
// day's sky does, so faces turned from the moon are not black. In the sky it
// is a blue glow low over the horizon, where the far land fades into it;
// above, the night sky keeps its dark and its stars.
#define MOON_COLOUR float3(0.65, 0.8, 1.0)
#define MOON_AIR 0.25
#define MOON_GLOW float3(0.172, 0.258, 0.515)
float3 moon_dir() { return normalize(float3(-sky_light.x, 1.0, -sky_light.z)); }
float3 moon_light() { return sky_vec[8].y * 0.5 * MOON_COLOUR; }
// The moonlight on a surface of normal n, `facing` of it following the cosine.
float3 moon_on(float3 n, float facing) {
  return moon_light() * lerp(1.0, lerp(MOON_AIR, 1.0, saturate(dot(n, moon_dir()))), facing);
}
float3 moon_glow(float3 d) { return sky_vec[8].y * MOON_GLOW * exp(-saturate(d.y) * 3.0); }

// The sky seen along unit direction d, without the sun disc.
float3 sky_colour(float3 d, float3 s) {
  float up = saturate(d.y);
  float3 zenith = sky_vec[4].x * sky_vec[7].xyz / max(max(sky_vec[7].x, sky_vec[7].y), max(sky_vec[7].z, 1e-3));
  float3 horizon = lerp(sky_upper_colour(), sky_horizon_colour(), exp(-up * 4.0));
  float haze = exp(-up * 8.0 / max(sky_vec[9].x, 0.01));
  float3 c = lerp(zenith * sky_upper_colour(), horizon, haze);
  c += sun_light(s) * sky_vec[5].x * pow(saturate(dot(d, s)), 8.0);
  // Below the horizon lies land past the land drawn, hidden in the haze: it
  // keeps the horizon's colour, the colour far land fades to.
  return c + sky_vec[3].xyz + moon_glow(d);
}

// The sun disc of angular radius acos(cosR) around s, bright in its centre.
float3 sun_disc(float3 d, float3 s, float cosR) {
  float k = saturate((dot(d, s) - cosR) / max(1.0 - cosR, 1e-4));
  return sun_light(s) * sky_vec[6].x * 4.0 * pow(k, 16.0);
}

// The sky's light on an open, level surface: the cosine-weighted mean of the
// sky over the upper hemisphere. The zenith (weight 1/3) and four directions
// 30 degrees above the horizon (1/6 each) match that weighting's first two
// moments. Counting the zenith alone made the ambient a dim, pure blue that
// left every slope turned from the sun near black. Taken at full colour and
// strength it outshone a low sun and dyed all daylit land blue: the eye
// adapted to daylight sees the sky's light as little more than its
// brightness, so only SKY_TINT of its hue is kept, at SKY_STRENGTH.
#define SKY_TINT 0.15
#define SKY_STRENGTH 0.75
float3 sky_ambient(float3 s) {
  const float c = 0.8660254;
  float3 low = sky_colour(float3(c, 0.5, 0), s) + sky_colour(float3(-c, 0.5, 0), s) + sky_colour(float3(0, 0.5, c), s) +
               sky_colour(float3(0, 0.5, -c), s);
  float3 e = sky_colour(float3(0, 1, 0), s) / 3.0 + low / 6.0;
  float grey = dot(e, float3(0.2126, 0.7152, 0.0722));
  return lerp(float3(grey, grey, grey), e, SKY_TINT) * SKY_STRENGTH;
}

// The two lighting terms that depend on the constants alone: the sunlight's
// colour and the sky's light on an open, level surface. A vertex shader may
// compute them and hand them on flat (the "_from" forms below take them), so
// the sky model is not evaluated for every pixel.
float3 lighting_sun() { return sun_light(sky_light.xyz); }
float3 lighting_sky() { return sky_ambient(sky_light.xyz); }

// Direct and ambient light on a surface of normal n, shadow 1 = fully lit.
float3 sun_lighting_from(float3 sun, float3 sky, float3 n, float shadow) {
  float3 ambient = sky + sky_vec[3].xyz + moon_on(n, 1.0);
  return sun * saturate(dot(n, sky_light.xyz)) * shadow + ambient;
}

float3 sun_lighting(float3 n, float shadow) { return sun_lighting_from(lighting_sun(), lighting_sky(), n, shadow); }

// How far from the camera, along the ground, land is drawn in every
// direction: the far land at low quality, the horizon at high (the terrain
// renderer's LAND_REACH_LOW and LAND_REACH_HIGH).
#define LAND_REACH_LOW 126.0
#define LAND_REACH_HIGH 500.0

// The share of haze before a point at offset toPoint from the camera. It
// grows with the point's distance along the ground, not through the air, so
// that land below the camera keeps its colour however high it flies.
float haze_along(float3 toPoint) { return 1.0 - exp(-length(toPoint.xz) * sky_vec[9].x / 1024.0); }

// How far a point near the end of the land's reach has given way to what
// lies past it: over the last quarter of the reach, so that no edge shows
// where the drawn land ends.
float land_end_share(float3 toPoint, float reach) { return smoothstep(reach * 0.75, reach, length(toPoint.xz)); }

float3 sky_behind(float3 toPoint) { return sky_colour(toPoint / max(length(toPoint), 1e-4), sky_sun.xyz); }

// The share of haze before a point that melts into the sky where the land ends.
float haze_share(float3 toPoint, float reach) { return max(haze_along(toPoint), land_end_share(toPoint, reach)); }

// The sky's colour behind a point at offset toPoint from the camera, and the
// share of haze before it.
float4 haze_at(float3 toPoint, float reach) { return float4(sky_behind(toPoint), haze_share(toPoint, reach)); }

// Colour c of a point at offset toPoint from the camera, seen through the haze.
float3 apply_haze(float3 c, float3 toPoint, float reach) {
  float4 h = haze_at(toPoint, reach);
  return lerp(c, h.rgb, h.a);
}

// Land of shaded colour c seen through the haze. Where the land ends it takes
// `far`, its look from afar (lit as level ground), which the distant land past it
// has, so the drawn land melts into the distant land rather than into the sky.
float3 haze_land(float3 c, float3 far, float3 toPoint, float reach) {
  return lerp(lerp(c, far, land_end_share(toPoint, reach)), sky_behind(toPoint), haze_along(toPoint));
}

// The share of the sky that water mirrors seen along unit view direction v:
// the more the flatter the view, but at most about two thirds, as waves turn
// much of a sea's surface from a grazing view (a mirror-flat sea took the
// horizon's white all along the distant sea).
float water_mirror(float3 v) { return 0.02 + 0.63 * pow(1.0 - saturate(-v.y), 5.0); }

// The opacity of water `depth` deep.
float water_opacity(float depth) { return saturate(1.0 - exp(-max(depth, 0.0) * 0.8)); }

// Water's own colour, darker the deeper (the more opaque).
float3 water_body(float a) { return lerp(float3(0.10, 0.35, 0.40), float3(0.02, 0.08, 0.18), a); }

// Water of opacity a over what lies below it (of shaded colour `below`), lit
// by `light`, seen along unit view direction v: its own colour, darker the
// deeper, over what lies below by its opacity, then the sky mirrored. The
// drawn water and the distant water past it share it, so the one takes the
// other's colour where they meet.
float3 water_over(float3 below, float a, float3 v, float3 light) {
  float3 c = lerp(below, water_body(a) * light, a);
  return lerp(c, sky_colour(reflect(v, float3(0, 1, 0)), sky_light.xyz), water_mirror(v));
}

// Sky visibility a (aperture, 0..1) scales the ambient term; `facing` of the
// sunlight follows the cosine of the normal, the rest reaches every side.
float3 sun_lighting_aperture_from(float3 sun, float3 sky, float3 n, float shadow, float a, float facing) {
  float3 ambient = sky * a + sky_vec[3].xyz + moon_on(n, facing);
  return sun * lerp(1.0, saturate(dot(n, sky_light.xyz)), facing) * shadow + ambient;
}

// The colour of a surface of the geometry targets: albedo under the sun
// (shadow 1 = lit) and the sky (aperture a), or glowing when emissive.
float3 shade_surface_from(float3 sun, float3 sky, float3 albedo, float3 n, float shadow, float a, float material,
                          float facing) {
  float3 lit = albedo * sun_lighting_aperture_from(sun, sky, n, shadow, a, facing);
  return lerp(lit, albedo, material);
}

float3 shade_surface(float3 albedo, float3 n, float shadow, float a, float material) {
  return shade_surface_from(lighting_sun(), lighting_sky(), albedo, n, shadow, a, material, FACING_PLAIN);
}

#endif
