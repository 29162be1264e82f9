// Behaviour nodes, timed
// all in the calling thread's CPU time:
//   - ScriptedBehavior::update against a bare SqFunc<int> call of the same
//     function (goal: within 2x; the extra is one "GameObj_Stored" instance,
//     its handle made inside it);
//   - FlockBehavior over 5,000 flocking actors with 32 perception events each
//     (goal: the 5,000 under 5 ms);
//   - the copy of Behavior components, one "deepcopy" call each, as a step's
//     clone makes it: microseconds per component and how many fit in 5 ms.
#include <ctime>
#include <cstdio>
#include <cstring>
#include <vector>

#include "behavior/behaviorNodes.h"
#include "gameobjScript/gameobjClasses.h"
#include "gen/gameobjScript.h"
#include "gen/gameobjWorldState.h"
#include "misc/qy_time.h"
#include "squirrel/sqbind.h"
#include "terrainBlock.h"
#include "worldScriptVm.h"

namespace {

// The calling thread's CPU time, so that other work on a shared machine does
// not count.
double thread_cpu_us() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

template <class F>
double best_us(int reps, int n, F&& f) {
  double best = 1e30;
  for (int r = 0; r < reps; r++) {
    double t0 = thread_cpu_us();
    for (int i = 0; i < n; i++) f(i);
    double us = thread_cpu_us() - t0;
    if (us < best) best = us;
  }
  return best;
}

bool run(SQVM* vm, const char* src) {
  if (!sqbind::compile_buffer(vm, src, int(strlen(src)), "bench")) return false;
  sq_pushroottable(vm);
  bool ok = SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue));
  sq_poptop(vm);
  return ok;
}

void scripted(SQVM* vm) {
  bind_gameobj_classes(vm);
  run(vm, "n <- 0; function act(o) { n++; return 1; }");
  sqbind::SqObject fn = sqbind::getGlobal<sqbind::SqObject>(vm, "act");
  ScriptedBehavior node(fn);
  sqbind::SqFunc<int> bare(vm, fn);
  uint32_t row[1] = {7};
  GameObj_Stored obj{row, nullptr, 0};
  constexpr int kCalls = 200000;
  int sink = 0;
  double nodeUs = best_us(9, kCalls, [&](int) { sink += node.update(obj); });
  double bareUs = best_us(9, kCalls, [&](int i) { sink += bare(i); });
  printf("ScriptedBehavior::update %.1f ns, bare SqFunc<int> call %.1f ns: %.2fx (goal <= 2x) [%d]\n",
         nodeUs * 1000 / kCalls, bareUs * 1000 / kCalls, nodeUs / bareUs, sink & 1);
}

// 5,000 actors on a 100 x 50 grid, each perceiving its 32 nearest-by-index
// neighbours, half of them ahead.
void flock() {
  TerrainBlock terrain;
  auto* state = new GameObjWorldState(nullptr);
  new_state = state;
  constexpr int kActors = 5000;
  std::vector<GameObjId> ids;
  for (int i = 0; i < kActors; i++) {
    GameObj b;
    b.compActor = new Actor;
    b.compPerception = new Perception;
    b.compSteering = new Steering;
    b.compTransform = new Transform;
    b.compTransform->pos = make_vec4(float(i % 100) * 4, 5, float(i / 100) * 4, 1);
    b.compBehavior = new Behavior;
    ids.push_back(state->add(&b).getId());
  }
  for (int i = 0; i < kActors; i++) {
    Perception* p = state->getGameObj(ids[i]).getPerception();
    for (int k = 1; k <= 32; k++) {
      PercEvent e;
      e.type = 0x73657270;
      e.obj = ids[(i + k * 37) % kActors];
      p->events.push(e);
    }
  }
  FlockBehavior node;
  std::vector<GameObj_Stored> objs;
  for (GameObjId id : ids) objs.push_back(state->getGameObj(id));
  int sink = 0;
  double us = best_us(5, 1, [&](int) {
    state->markLayoutChanged();  // each pass a new layout, as each step's clone has
    for (GameObj_Stored& o : objs) sink += node.update(o);
  });
  printf("FlockBehavior: %d actors x 32 events in %.0f us (%.2f us each; goal: all under 5000 us) [%d]\n", kActors,
         us, us / kActors, sink & 1);
  new_state = nullptr;
  delete state;
}

// The world script's "deepcopy", which every copy of a Behavior calls.
void define_deepcopy(SQVM* vm) {
  run(vm, R"(
    function deepcopy(t) {
      local c = clone t;
      foreach (k, v in t) if (typeof v == "table") c[k] = deepcopy(v);
      return c;
    }
  )");
}

void behavior_copies(SQVM* vm) {
  constexpr int kComponents = 2000;
  std::vector<Behavior> source(kComponents);
  for (Behavior& b : source) b.getData(vm).setSlot("speed", 3);
  double us = best_us(5, 1, [&](int) {
    std::vector<Behavior> copies(source);
  });
  double each = us / kComponents;
  printf("Behavior copy (deepcopy) and release: %.2f us each, %d fit in 5 ms of a step\n", each, int(5000 / each));
}

}  // namespace

int main() {
  init_timer();  // as the game does first: log lines are stamped with the time since
  SQVM* vm = sqbind::create_vm(1024);
  set_world_script_vm(vm);
  scripted(vm);
  define_deepcopy(vm);
  flock();
  behavior_copies(vm);
  set_world_script_vm(nullptr);
  sqbind::close_vm(vm);
  return 0;
}
