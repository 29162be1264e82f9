// A world stepped from the same start with one and with eight task threads
// saves the same bytes: colliding bodies, and scripted content (behaviour trees
// whose scripted nodes steer their objects through the trees' data, script
// tables held by components, a rig carrying one body with another). The task
// system starts once per process, so each run is a child process (gtest's
// threadsafe death-test style re-runs this binary, which starts its task
// system with QY_TASK_THREADS threads).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <physfs.h>
#include <unistd.h>

#include "behavior/behaviorNodes.h"
#include "gameobjScript/gameobjClasses.h"
#include "gen/gameobjCopyOps.h"
#include "ik/ikActions.h"
#include "smallTerrainStreams.h"
#include "squirrel/sqbind.h"
#include "squirrel/sqbind_vec4f.h"
#include "standIn.h"
#include "stepFixture.h"
#include "worldScriptVm.h"
#include "worldStateSave.h"

namespace {

sqbind::SqObject globals;

const char kScript[] = R"(
function steer(obj) {
  local data = obj.getBehavior().getData()
  data.turns <- ("turns" in data ? data.turns : 0) + 1
  local k = (data.turns % 4) - 1.5
  obj.getMoving().setVel(make4f(k, 0.0, 1.5 - 0.5 * k, 0.0))
  return 0
}
function deepcopy(v) { return clone v }
)";

constexpr int kWalkers = 24;
constexpr int kSteps = 20;

sqbind::SqObject script_global(SQVM* vm, const char* name) {
  sq_pushroottable(vm);
  sq_pushstring(vm, name, -1);
  sq_rawget(vm, -2);
  sqbind::SqObject v(vm, -1);
  sq_pop(vm, 2);
  return v;
}

SQVM* scripted_vm() {
  SQVM* vm = sqbind::create_vm(1024);
  bind_vec4f(vm);
  bind_vector_functions(vm);
  bind_gameobj_classes(vm);
  sqbind::compile_buffer(vm, kScript, int(sizeof(kScript) - 1), "determinism");
  sq_pushroottable(vm);
  sq_call(vm, 1, SQFalse, SQTrue);
  sq_poptop(vm);
  return vm;
}

void run_step(MultiTask* root) {
  DummyTask dummy("test step");
  dummy.addSub(root);
  dummy.schedule();
  while (!dummy.isFinished()) MultiTask::processTasks(false, 0);
  render_state_0 = cur_state;
  cur_state = new_state;
  new_state = nullptr;
}

MultiTask* step_graph() {
  MultiTask* prev = nullptr;
  for (MultiTask* t : {static_cast<MultiTask*>(new CloneWorldStateTask), static_cast<MultiTask*>(new AddRemoveGameObjsTask),
                       static_cast<MultiTask*>(new GameObjAITask), static_cast<MultiTask*>(new GameObjLogicTask),
                       static_cast<MultiTask*>(new MoveObjectsTask), static_cast<MultiTask*>(new DetectCollisionsTask),
                       static_cast<MultiTask*>(new ResolveCollisionsTask), static_cast<MultiTask*>(new PostCollLogicTask),
                       static_cast<MultiTask*>(new ProcessEventsTask), static_cast<MultiTask*>(new RecalcOwnedManaTask),
                       static_cast<MultiTask*>(new WrapObjectsTask)}) {
    t->addSub(prev);
    prev = t;
  }
  return prev;
}

class StepDeterminism : public StepWorld {
 protected:
  GameObjId walkers[kWalkers] = {}, carried = 0;

  // Walkers steered by a scripted node, each holding a script table in its
  // spell; a solver copies the first walker's place onto a body of its own.
  void addScripted(SQVM* vm) {
    sqbind::SqObject steer = script_global(vm, "steer");
    for (int i = 0; i < kWalkers; i++) {
      GameObj* b = body(make_vec4(float(i) * 3 + 40, 20, 60, 1), 1);
      b->compMoving = new Moving;
      b->compMoving->gravityScale = 0;
      b->compSingleBallCollider = new SingleBallCollider;
      b->compBehavior = new Behavior;
      auto* root = new SequenceBehavior;
      root->append(new ScriptedBehavior(steer));
      b->compBehavior->setBehavior(root);
      b->compSpell = new Spell;
      sq_newtable(vm);
      sq_pushstring(vm, "n", -1);
      sq_pushinteger(vm, i);
      sq_newslot(vm, -3, SQFalse);
      sq_getstackobj(vm, -1, &b->compSpell->inst);
      script_add_ref(b->compSpell->inst);
      sq_poptop(vm);
      walkers[i] = cur_state->add(b).getId();
      delete b;
    }
    GameObj* target = body(make_vec4(10, 20, 10, 1), 0);
    carried = cur_state->add(target).getId();
    delete target;
    GameObj rigged;
    rigged.compIKSolver = new IKSolver;
    auto* rig = new IKRepeat(1);
    rig->addAction(new IKCopyTransform(carried, walkers[0]));
    rigged.compIKSolver->setAction(rig);
    cur_state->add(&rigged);
    gameobj_func_table.update_behaviors = &stand_in::update_behaviors;
    gameobj_func_table.solve_ik = &stand_in::solve_ik;
  }

  // The scripted content ran at every step: the last walker's tree counted
  // every turn, and the rig keeps the carried body within reach of its carrier
  // (which may still move after the rig ran).
  bool scriptedContentRan(SQVM* vm) {
    SQInteger top = sq_gettop(vm), turns = -1;
    sq_pushobject(vm, cur_state->getGameObj(walkers[kWalkers - 1]).getBehavior()->data);
    sq_pushstring(vm, "turns", -1);
    if (SQ_SUCCEEDED(sq_rawget(vm, -2))) sq_getinteger(vm, -1, &turns);
    sq_settop(vm, top);
    __m128 a = cur_state->getGameObj(carried).getTransform()->pos;
    __m128 b = cur_state->getGameObj(walkers[0]).getTransform()->pos;
    return turns == kSteps && std::abs(getx(a) - getx(b)) < 0.5f && std::abs(getz(a) - getz(b)) < 0.5f;
  }

  // Bodies on a grid, moving toward each other, stepped and saved to `path`.
  void stepAndSave(const std::string& path) {
    PHYSFS_init(nullptr);  // a script error's call stack names files through it
    SQVM* vm = scripted_vm();
    set_world_script_vm(vm);
    sq_newtable(vm);
    globals = sqbind::SqObject(vm, -1);
    sq_poptop(vm);
    delete new_state;
    new_state = nullptr;
    for (int i = 0; i < 400; i++) {
      GameObj* b = body(make_vec4(float(i % 20) * 1.5f + 100, 20, float(i / 20) * 1.5f + 100, 1), 1);
      b->compMoving = new Moving;
      b->compMoving->vel = make_vec4(float(i % 7) - 3, 0, float(i % 5) - 2, 0);
      b->compMoving->gravityScale = 0;
      b->compSingleBallCollider = new SingleBallCollider;
      cur_state->add(b);
      delete b;
    }
    addScripted(vm);
    for (int step = 0; step < kSteps; step++) run_step(step_graph());
    if (!scriptedContentRan(vm)) _exit(3);
    SmallTerrainOutput out;
    serialize(*cur_state, out);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.bytes.bytes.data),
                                                out.bytes.bytes.size());
    globals = sqbind::SqObject();
    set_world_script_vm(nullptr);
    sqbind::close_vm(vm);
  }
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(StepDeterminism, OneAndEightThreadsSaveTheSameBytes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The children re-run this test: they find the parent's file names here.
  if (!getenv("QY_DETERMINISM_BASE"))
    setenv("QY_DETERMINISM_BASE", (testing::TempDir() + "qy_determinism_" + std::to_string(getpid())).c_str(), 1);
  std::string base = getenv("QY_DETERMINISM_BASE");
  for (const char* threads : {"1", "8"}) {
    setenv("QY_TASK_THREADS", threads, 1);
    std::string path = base + "_" + threads;
    EXPECT_EXIT(
        {
          stepAndSave(path);
          _exit(0);  // the child's world is the fixture's to end, in the parent
        },
        testing::ExitedWithCode(0), "");
  }
  unsetenv("QY_TASK_THREADS");
  unsetenv("QY_DETERMINISM_BASE");
  std::string one = read_file(base + "_1"), eight = read_file(base + "_8");
  EXPECT_GT(one.size(), 400u * 8);
  EXPECT_TRUE(one == eight);
  std::remove((base + "_1").c_str());
  std::remove((base + "_8").c_str());
}

}  // namespace

sqbind::SqObject get_savegame_globals() { return globals; }
