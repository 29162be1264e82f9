// The per-step update and the reset of all common effects: particles, trails
// and lightning.
#pragma once

#include "mtask/multiTask.h"

struct UpdateCommonFxTask : MultiTask {
  float dt;

  explicit UpdateCommonFxTask(float stepTime) : MultiTask("update common fx"), dt(stepTime) {}
  Result process() override;
};

// A new unscheduled update task for the step's graph; it deletes itself.
MultiTask* update_common_fx(float dt);
// Removes every particle, trail and bolt; trails are handed out again from id 0.
void reset_common_fx();
