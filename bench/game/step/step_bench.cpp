// Prints the world step's time through the stand-in module: 10,000 objects
// (colliding balls, sensors, rigid colliders, and the module tests' scripted
// groups of flocking actors, leaders and IK rigs) on the fixture terrain with
// its fluid step, each tracker's time and the whole step, with 1, 2, 4 and 8
// task threads (each in a fresh process, since the task system starts once).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ballCollider.h"
#include "gen/gameobjFuncTable.h"
#include "misc/qy_profiler.h"
#include "misc/qy_time.h"
#include "moduleBinding.h"
#include "moduleFixture.h"
#include "mtask/multiTask.h"
#include "squirrel/sqbind.h"
#include "terrainFixture.h"
#include "stepTasks.h"
#include "terrainSample.h"
#include "updateStats.h"
#include "worldScriptVm.h"

namespace {

constexpr int OBJECTS = 10000;
constexpr int WARM_STEPS = 10;
constexpr int STEPS = 40;

// Groups of eight scripted objects: a leader, six flockers and a rig.
constexpr int SCRIPTED_GROUPS = 100;
constexpr int PLAIN_OBJECTS = OBJECTS - SCRIPTED_GROUPS * 8;

GameObj* ball(float x, float y, float z) {
  GameObj* b = fixture_ball(x, y, z, 0.5f);
  b->compMoving->vel = make_vec4(RndGen::frandSigned(game_rnd_seed), 0, RndGen::frandSigned(game_rnd_seed), 0);
  return b;
}

// An object standing on the land.
GameObj* placed(float x, float z) {
  GameObj* b = new GameObj;
  b->compTransform = new Transform;
  b->compTransform->pos = make_vec4(x, get_land_height(x, z), z, 1);
  return b;
}

GameObj* rock(float x, float z) {
  GameObj* b = placed(x, z);
  b->compPhysBody = new PhysBody;
  b->compPhysBody->invMass = 0;
  b->compRigidCollider = new RigidCollider;
  b->compRigidCollider->collider = new BallCollider;
  b->compRigidCollider->collider->balls.push(make_vec4(0, 1, 0, 1.5f));
  return b;
}

GameObj* sensor(float x, float z) {
  GameObj* b = placed(x, z);
  b->compSensor = new Sensor;
  b->compSensor->radius = 3;
  return b;
}

// Balls in clusters of 25, so that many touch; one rock and one sensor per 40 balls.
void fill_world() {
  GameObjWorldState& s = *cur_state;
  for (int i = 0; i < PLAIN_OBJECTS; i++) {
    int cluster = i / 25;
    float cx = float(cluster * 37 % 512), cz = float(cluster * 91 % 512);
    float x = cx + float(i % 5) * 0.9f, z = cz + float(i / 5 % 5) * 0.9f;
    GameObj* b = i % 40 == 0 ? rock(cx - 3, cz - 3) : i % 40 == 1 ? sensor(cx + 2, cz + 2)
                                                                    : ball(x, get_land_height(x, z) + 2, z);
    s.add(b);
    delete b;
  }
}

void step() {
  DummyTask root("update world");
  root.addSub(gameobj_func_table.update_gameobj());
  root.schedule();
  while (!root.isFinished()) MultiTask::processTasks(false, 0);
  if (tailTimingStarted) tailTiming.stop();
}

// The main thread's part after the step, as the scene does it between frames.
void rotate_states() {
  ProfilerBlock block("rotate states", 0xff808080u);
  delete render_state_0;
  render_state_0 = cur_state;
  render_state_1 = cur_state = new_state;
  new_state = nullptr;
}

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// With `profile` set, the measured steps' profiler blocks (every task is one)
// are written there.
int run_child(int threads, const char* profile) {
  init_timer();  // the trackers' ticks convert with the clock's true rate only after this
  init_multi_task(threads);
  LibraryHandle module = load_library(STAND_IN_MODULE);
  if (!module) return 2;
  link_gameobj(module);
  gameobj_func_table.new_gameobj_world();
  HeightmapData::setBlock(cur_state->earthsea.data);
  terrain_fixture::build(7);
  fill_world();
  SQVM* vm = nullptr;
  if (!fill_fixture_scripts(&vm, SCRIPTED_GROUPS)) return 3;
  // "other" is the step's time while no tracker ran; the fluid trackers run beside "add/remove".
  UpdateStatsTracker* trackers[] = {&cloneStateTiming, &hmupdateTiming, &addObjTiming, &aiTiming,
                                    &logicTiming,      &fxTiming,       &collisionTiming, &physTiming,
                                    &fsim1Timing,      &fsim2Timing,    &tailTiming,  &otherTiming};
  constexpr int TRACKERS = sizeof trackers / sizeof trackers[0];
  double sums[TRACKERS] = {}, whole = 0, rotations = 0;
  for (int n = 0; n < WARM_STEPS + STEPS; n++) {
    begin_update_stats();
    auto t0 = std::chrono::steady_clock::now();
    step();
    double ms = ms_since(t0);
    snapshot_update_stats();
    auto t1 = std::chrono::steady_clock::now();
    rotate_states();
    double rotation = ms_since(t1);
    if (n < WARM_STEPS) {
      if (profile && n == WARM_STEPS - 1) profiler_set_enabled(true);
      continue;
    }
    whole += ms;
    rotations += rotation;
    for (int k = 0; k < TRACKERS; k++) sums[k] += trackers[k]->history[update_time_index] * 0.001;
  }
  printf("%d threads: step %.2f ms", threads, whole / STEPS);
  for (int k = 0; k < TRACKERS; k++) printf(", %s %.2f", trackers[k]->name, sums[k] / STEPS);
  printf("; then the states' rotation %.2f (ms per step)\n", rotations / STEPS);
  if (profile && profiler_dump_blocks_to_file(profile) < 0) printf("cannot write %s\n", profile);
  gameobj_func_table.release_gameobj_world();
  set_world_script_vm(nullptr);
  sqbind::close_vm(vm);
  unlink_gameobj();
  close_multi_task();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // "step_bench THREADS [PROFILE]" runs one child.
  if (argc > 1) return run_child(atoi(argv[1]), argc > 2 ? argv[2] : nullptr);
  printf("world step, %d objects on the fixture terrain with its fluid step (goal: under 25 ms)\n", OBJECTS);
  for (int threads : {1, 2, 4, 8}) {
    std::string cmd = std::string(argv[0]) + " " + std::to_string(threads) + " | grep threads:";
    fflush(stdout);
    if (system(cmd.c_str()) != 0) printf("%d threads: failed\n", threads);
  }
  return 0;
}
