// The per-step update and the reset of all common effects (particles, trails
// and lightning), and their drawing: the GPU side lives in game/fx/render and
// runs on the main thread only.
#pragma once

#include "mtask/multiTask.h"

struct Texture;

struct UpdateCommonFxTask : MultiTask {
  float dt;

  explicit UpdateCommonFxTask(float stepTime) : MultiTask("update common fx"), dt(stepTime) {}
  Result process() override;
};

// A new unscheduled update task for the step's graph; it deletes itself.
MultiTask* update_common_fx(float dt);
// Removes every particle, trail and bolt; trails are handed out again from id 0.
void reset_common_fx();

// Particles blended order-independently at quarter size (high quality), else
// straight into the scene with premultiplied alpha ("low mode").
extern bool common_fx_oit;
extern Texture* uber_low_rt1;
extern Texture* uber_low_rt2;
extern Texture* uber_low_depth_tex;

// After the device and the shader system exist.
void init_common_fx();
// Re-creates the quarter-size targets; a failure turns low mode on for good.
void common_fx_after_screen_resize();
// Releases everything init_common_fx made.
void close_common_fx();
// Trails and lightning, in the opaque phase of the world draw.
void render_common_solid_fx(float dt, float ik);
// Blend then glow particles, after the opaque scene.
void render_common_fx(float dt, float ik);
