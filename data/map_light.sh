// World map, light at high quality: the newest aperture (the share of sky
// each cell sees) multiplied into the map; open flat ground keeps its colour.
#include "worldCodes.hlsli"
#include "terrainPass.hlsli"

#ifdef PSH
sampler2D aperture : register(s0);

float4 psh(PassOut i) : COLOR0 { return float4(tex2D(aperture, i.uv).rrr, 1); }
#endif
