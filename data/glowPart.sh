// Glow particles: light added over what lies behind them, hiding nothing.
#include "particle.hlsli"

#ifdef PSH
#ifdef LOW_MODE
float4 psh(PartOut i, float2 vpos : VPOS) : COLOR0 { return float4(particle_colour(i, vpos).rgb, 0); }
#else
struct Targets {
  float4 blend : COLOR0;
  float4 glow : COLOR1;
};

Targets psh(PartOut i, float2 vpos : VPOS) {
  Targets o;
  o.blend = float4(0, 0, 0, 0);
  o.glow = float4(particle_colour(i, vpos).rgb, 0);
  return o;
}
#endif
#endif
