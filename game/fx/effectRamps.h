// The ramps of the common effects, built before entry and read-only after, so
// any thread may sample them. The game-logic module passes their addresses to
// the particle and trail functions.
#pragma once

#include "misc/qy_ramp.h"

// White, alpha faded in over the first 10 % and out over the rest.
extern const ColorRamp blend_std_fade_anim;
// White, alpha faded in over 90 % and out over the last 10 %.
extern const ColorRamp blend_rev_fade_anim;
// White, alpha in over 10 %, held, out over the last 10 %.
extern const ColorRamp blend_end_fade_anim;
// Transparent black to opaque white and back, colour and alpha together.
extern const ColorRamp glow_std_fade_anim;
extern const FloatRamp size_05_2_anim;
extern const FloatRamp size_05_4_anim;
extern const FloatRamp std_roll_anim;  // no roll
