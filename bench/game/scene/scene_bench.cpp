// The cost the step driver adds to a step: the round trip start_scene_update ->
// wait_for_scene_update of a mode that adds no task and of the play mode whose
// world graph is one empty task, each beside a bare fork and join on the task
// system in the same run (goal: at most 3 times); and calc_free_cam_tm per call.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "freeCamera.h"
#include "gameModes.h"
#include "gen/gameobjFuncTable.h"
#include "gen/gameobjWorldState.h"
#include "misc/qy_time.h"
#include "stepDriver.h"
#include "idleGameMode.h"

namespace {

const int ROUNDS = 20000;

FuncTask* empty_task() {
  return new FuncTask("empty", [](FuncTask*) { return MultiTask::KILL; });
}

template <class F>
double best_usec_per_round(F&& f) {
  double best = 1e30;
  for (int rep = 0; rep < 5; rep++) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < ROUNDS; i++) f();
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / ROUNDS;
    if (us < best) best = us;
  }
  return best;
}

// A root waiting for a chain of `depth` empty tasks, each the sub-task of the next.
double fork_join(int depth) {
  return best_usec_per_round([depth] {
    DummyTask root("root");
    MultiTask* top = empty_task();
    for (int i = 1; i < depth; i++) {
      MultiTask* parent = empty_task();
      parent->addSub(top);
      top = parent;
    }
    root.addSub(top);
    root.schedule();
    while (!root.isFinished()) MultiTask::processTasks(false, 0);
  });
}

double driver_round(GameMode* mode) {
  cur_game_mode = mode;
  return best_usec_per_round([] {
    start_scene_update(0.05f);
    wait_for_scene_update();
  });
}

}  // namespace

int main() {
  init_timer();  // as the game does first: log lines are stamped with the time since
  init_multi_task(0);
  std::atexit(close_multi_task);
  IdleGameMode idle;
  double bare = fork_join(1);
  double menu = driver_round(&idle);
  printf("fork and join, 1 task:       %8.2f us\n", bare);
  printf("menu step round trip:        %8.2f us  (%.2fx, goal <= 3x)\n", menu, menu / bare);

  GameObjWorldState state(nullptr);
  cur_state = render_state_1 = &state;
  gameobj_func_table.update_gameobj = [] { return static_cast<MultiTask*>(empty_task()); };
  double play = driver_round(play_mode);
  // The play step's graph: end task <- end-play task <- "update world" <- the world's task.
  double chain = fork_join(3);
  printf("fork and join, 3-task chain: %8.2f us\n", chain);
  printf("play step round trip:        %8.2f us  (%.2fx the chain, goal <= 3x; %.2fx one task)\n", play,
         play / chain, play / bare);
  cur_game_mode = nullptr;
  cur_state = render_state_1 = nullptr;

  Matrix44 m;
  float sink = 0;
  const int calls = 1000000;
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; i++) {
    freeCamHA = float(i) * 1e-6f;
    sink += getx(calc_free_cam_tm(&m, 0.025f)->r[3]);
  }
  double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / calls;
  printf("calc_free_cam_tm:            %8.2f ns per call (%g)\n", ns, double(sink) * 0);
  return 0;
}
