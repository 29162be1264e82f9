// Building tiles: one instanced mesh per tile, placed on its terrain cell.
// Mesh vertex: POSITION0 float3 in the cell's frame (x, z in 0..1, y up from
// the cell's ground height), NORMAL0 float3, TEXCOORD0 float2 in texture
// repeats, TEXCOORD1 float 0 for the top texture, 1 for the side texture.
// Instance record (stream 1, 24 bytes): POSITION10 short2 cell x, z;
// POSITION12 colour of the axis flips (blue: mirror x, green: mirror z, red:
// swap x and z); TEXCOORD10 and TEXCOORD11 short4 the top and side textures'
// atlas rectangles (x, y, width, height in pixels).
// Constants: c16 (1/512, 1/512, 1/1024, 1/4096), c17 (atlas width, height).
// Samplers: vertex s0 the frame's heights, pixel s0 the building atlas.
#include "terrain.hlsli"

struct TileOut {
  float4 pos : POSITION;
  float4 uv : TEXCOORD0;    // repeats in xy
  float4 rect : TEXCOORD1;  // atlas rectangle in 0..1
  float3 normal : TEXCOORD2;
  float2 misc : TEXCOORD3;  // view depth / far (or light depth), fog on
  float3 toCam : TEXCOORD4;
#ifdef LIT_TILE
  nointerpolation float3 sun : TEXCOORD5;  // lighting_sun()
  nointerpolation float3 sky : TEXCOORD6;  // lighting_sky()
#endif
};

#ifdef VSH
// The registers of world.hlsli under this draw's meaning.
#define tile_consts clip_to_uv
#define atlas_size view_ray[0]

float3 flip(float3 v, float3 flips) {
  if (flips.r > 0.5) v.xz = v.zx;
  if (flips.b > 0.5) v.x = -v.x;
  if (flips.g > 0.5) v.z = -v.z;
  return v;
}

TileOut vsh(float3 p : POSITION0, float3 n : NORMAL0, float2 uv : TEXCOORD0, float side : TEXCOORD1,
            float2 cell : POSITION10, float4 flips : POSITION12, float4 top : TEXCOORD10, float4 wall : TEXCOORD11) {
  float3 local = flip(p - float3(0.5, 0, 0.5), flips.rgb) + float3(0.5, 0, 0.5);
  float ground = tex2Dlod(frame_heights, float4((cell + 0.5) * tile_consts.xy, 0, 0)).x;
  float3 w = float3(cell.x + local.x, ground + local.y, cell.y + local.z);
  TileOut o;
  o.pos = world_to_clip(w);
  o.uv = float4(uv, 0, 0);
  o.rect = (side > 0.5 ? wall : top) / atlas_size.xyxy;
  o.normal = flip(n, flips.rgb);
  o.misc = float2(view_depth01(w), fog_enabled());
  o.toCam = w - camera_position();
#ifdef LIT_TILE
  o.sun = lighting_sun();
  o.sky = lighting_sky();
#endif
  return o;
}
#endif

#ifdef PSH
sampler2D atlas : register(s0);

float4 tile_colour(TileOut i) {
  return tex2D(atlas, i.rect.xy + frac(i.uv.xy) * i.rect.zw);
}
#endif
