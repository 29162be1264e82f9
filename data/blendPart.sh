// Blend particles: smoke and dust, covering what lies behind them.
#include "particle.hlsli"

#ifdef PSH
#ifdef LOW_MODE
float4 psh(PartOut i, float2 vpos : VPOS) : COLOR0 { return particle_colour(i, vpos); }
#else
struct Targets {
  float4 blend : COLOR0;
  float4 glow : COLOR1;
};

Targets psh(PartOut i, float2 vpos : VPOS) {
  Targets o;
  o.blend = particle_colour(i, vpos);
  o.glow = float4(0, 0, 0, 0);
  return o;
}
#endif
#endif
