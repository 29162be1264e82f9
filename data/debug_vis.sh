// World-space debug geometry: position and colour, unlit. The world pass
// leaves its world-to-clip matrix in c0..c3, one row per register
// (row-vector convention: clip = x * c0 + y * c1 + z * c2 + c3).
float4 globTm0 : register(c0);
float4 globTm1 : register(c1);
float4 globTm2 : register(c2);
float4 globTm3 : register(c3);

struct VsOut {
  float4 pos : POSITION;
  float4 col : COLOR0;
};

#ifdef VSH
VsOut vsh(float3 p : POSITION, float4 c : COLOR0) {
  VsOut o;
  o.pos = p.x * globTm0 + p.y * globTm1 + p.z * globTm2 + globTm3;
  o.col = c;
  return o;
}
#endif

#ifdef PSH
float4 psh(VsOut i) : COLOR0 {
  return i.col;
}
#endif
