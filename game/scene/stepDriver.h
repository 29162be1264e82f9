// The two halves of a 50 ms step that the main loop calls on the main thread:
// `wait_for_scene_update` finishes the running step and publishes its state,
// `start_scene_update` begins the next one. A step runs exactly while
// `end_update_task` is not null: the main thread exchanges a new end task in,
// the mode adds the step's tasks under it, and the end task clears the pointer
// with a release store once every sub-task has finished. Everything the step's
// tasks wrote is visible to the main thread once its acquire load reads null.
#pragma once

#include <atomic>

#include "mtask/multiTask.h"

extern std::atomic<MultiTask*> end_update_task;
// Set by the last step task when it starts the tail measurement; the main loop
// clears it while the first step of a new world may still run on a worker.
extern std::atomic<bool> tailTimingStarted;
// Seconds, advanced by every step (loading and paused ones too); never reset.
extern float game_clock;

// Ends a step: stops the tail measurement, records the end, clears end_update_task.
class EndUpdateTask : public MultiTask {
 public:
  EndUpdateTask() : MultiTask("end update") {}
  Result process() override;
};

// The camera follows the local player of cur_state: its position and its
// horizontal speed per step are published for the main thread.
void follow_local_player();

// After the play mode's world task: the camera follows the local player.
class EndPlayModeTask : public MultiTask {
 public:
  explicit EndPlayModeTask(MultiTask* worldTask) : MultiTask("end play mode") { addSub(worldTask); }
  Result process() override;
};

void start_scene_update(float dt);
void wait_for_scene_update();
// The running step's tasks finished, its state not yet published: the world
// VM is the main thread's until the next step starts.
void wait_for_step_tasks();
// "update world": the module's task graph of this step as its sub-task, unscheduled.
FuncTask* new_update_world_task();
// Runs every ready task of the main-thread queue, the common queue skipped.
void run_main_thread_tasks();
// Helps the workers for at most 500 microseconds.
void run_tasks_briefly();
// Once a second: frees unreferenced models; with developer tools, the reload checks.
void scene_periodic();
