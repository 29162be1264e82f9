/*
 * Defines the constant ramps; a fade's first two numbers are the shares of life spent fading in
 * and out, so 0.1 and 0.1 leave 80 % held.
 */
#include "effectRamps.h"

const ColorRamp blend_std_fade_anim = make_fade_color_ramp(0.1f, 0.9f, 0x00FFFFFF, 0xFFFFFFFF, 0x00FFFFFF);
const ColorRamp blend_rev_fade_anim = make_fade_color_ramp(0.9f, 0.1f, 0x00FFFFFF, 0xFFFFFFFF, 0x00FFFFFF);
const ColorRamp blend_end_fade_anim = make_fade_color_ramp(0.1f, 0.1f, 0x00FFFFFF, 0xFFFFFFFF, 0x00FFFFFF);
const ColorRamp glow_std_fade_anim = make_fade_color_ramp(0.1f, 0.9f, 0x00000000, 0xFFFFFFFF, 0x00000000);
const FloatRamp size_05_2_anim = make_linear_float_ramp(0.5f, 2.0f);
const FloatRamp size_05_4_anim = make_linear_float_ramp(0.5f, 4.0f);
const FloatRamp std_roll_anim = {};
