// The whole program driven by a script of steps, as a player would drive it:
// events go in through SDL's queue, so the window layer, the key table, the
// bindings and the GUI's dispatch all take part. The loop's clock advances one
// step per presented frame, so every pass is one step and one frame whatever
// the machine's speed. The script (QY_DRIVER_SCRIPT) runs between steps, once
// a step's tasks are done and before the states rotate; each line is one
// command (see driverScript.h). A failed command logs why and exits with 3.
// After the script's "real_clock" the loop runs on the real clock, so steps
// come at their real rate and frames as fast as the machine draws them (for
// the figures of a benchmark). The script's "undrawn" steps skip the frame and
// its presenting and move the clock on by themselves. QY_DRIVER_TAKE_IDS=n
// draws n entity ids first, as worlds made before in the same process would have.
// QY_DRIVER_SEED=n starts the random state at n before the scene opens, so
// the main menu's world is the same in every run.
#include <cstdlib>

#include "driverEvents.h"
#include "driverScript.h"
#include "gen/gameobjWorldState.h"
#include "loadingScreen.h"
#include "mainLoop.h"
#include "misc/qy_errors.h"
#include "misc/qy_fatal.h"
#include "misc/qy_random.h"
#include "programCalls.h"
#include "stepDriver.h"

namespace {

AppCalls calls;
void (*real_init_scene)();
MainLoopCalls real;
DriverScript script;
int64_t clock_ticks = -1;

int64_t driver_now() {
  if (script.realClock) return real.now();
  if (clock_ticks < 0) clock_ticks = real.now();
  return clock_ticks;
}

bool present_and_tick(bool wait) {
  bool presented = real.present_frame(wait);
  if (!presented) return false;
  if (!script.realClock) clock_ticks = driver_now() + update_step_ticks;
  script.framePresented();
  input_point_reached(InputPoint::Frame);
  return true;
}

bool render_unless_undrawn(float t) {
  if (!script.undrawnStep) return real.render_d3d(t);
  clock_ticks = driver_now() + update_step_ticks;
  return false;
}

// The step's tasks done, as the real wait does first; its state not yet rotated.
void finish_step_tasks() {
  if (show_loading_screen) return;
  while (end_update_task.load(std::memory_order_acquire)) MultiTask::processTasks(false, 0);
}

void between_steps() {
  finish_step_tasks();
  script.stepEnded();
  if (!script.advance()) quit_game(3);
  real.wait_for_scene_update();
}

void clear_input_then_push() {
  real.clear_input();
  input_point_reached(InputPoint::Cleared);
}

void seeded_init_scene() {
  if (const char* seed = getenv("QY_DRIVER_SEED")) game_rnd_seed = strtoull(seed, nullptr, 10);
  real_init_scene();
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = getenv("QY_DRIVER_SCRIPT");
  if (!path || !script.load(path)) {
    fprintf(stderr, "QY_DRIVER_SCRIPT names no readable script\n");
    return 2;
  }
  if (const char* ids = getenv("QY_DRIVER_TAKE_IDS")) _EntityWorld<GameObj>::newEntityIds(uint32_t(atoi(ids)));
  calls = program_calls();
  real = calls.loop;
  real_init_scene = calls.init_scene;
  calls.init_scene = seeded_init_scene;
  calls.loop.now = driver_now;
  calls.loop.present_frame = present_and_tick;
  calls.loop.render_d3d = render_unless_undrawn;
  calls.loop.wait_for_scene_update = between_steps;
  calls.loop.clear_input = clear_input_then_push;
  return app_main(argc, argv, calls);
}
