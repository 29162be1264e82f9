// World map, buildings: one quad over the 2 x 2 map pixels of each building
// cell, in the average colour of its top texture.
// Stream 0: POSITION10 short2 the quad corner (0 or 1); stream 1 (one per
// instance): POSITION0 short2 the cell x, z, COLOR0 the colour.
struct MapOut {
  float4 pos : POSITION;
  float4 col : COLOR0;
};

#ifdef VSH
MapOut vsh(float2 corner : POSITION10, float2 cell : POSITION0, float4 col : COLOR0) {
  MapOut o;
  float2 p = (cell + corner) * (1.0 / 256.0);
  o.pos = float4(p.x - 1.0, 1.0 - p.y, 0.5, 1);
  o.col = col;
  return o;
}
#endif

#ifdef PSH
float4 psh(MapOut i) : COLOR0 { return float4(i.col.rgb, 1); }
#endif
