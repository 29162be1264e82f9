// The drifting camera behind the main menu and the attract view: it flies
// forward at 10 units a second, turns along a noise curve, pitches to keep its
// distance from the terrain ahead and leans into its turns. Angles are stepped
// at the step rate and interpolated per frame; the position and bank go through
// the free camera's own interpolation.
#pragma once

extern float showoff_ha, showoff_ha_prev;  // heading now and at the previous step
extern float showoff_va, showoff_va_prev;  // pitch now and at the previous step
extern float showoff_ha_rate, showoff_va_rate;  // change per step, radians
extern float showoff_phase;  // noise time: seconds drifted plus a random offset in [0, 1000)

// Continues from the free camera's current view; draws one number from render_rnd_seed.
void reset_showoff_camera();
// Once per step.
void update_showoff_camera(float dt);
// Once per frame, t seconds into the step.
void render_showoff_camera(float t);
