// Fills a shadow map with one value (SHADOW_EMPTY): nothing casts a shadow.
#ifdef PSH
float4 value : register(c16);
#endif

#ifdef VSH
float4 vsh(float3 p : POSITION) : POSITION { return float4(p.xy, 0.5, 1); }
#endif

#ifdef PSH
float4 psh() : COLOR0 { return value; }
#endif
