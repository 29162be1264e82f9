// A world stepped from the same start with one and with eight task threads
// saves the same bytes. The task system starts once per process, so each run
// is a child process (gtest's threadsafe death-test style re-runs this binary,
// which starts its task system with QY_TASK_THREADS threads).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "squirrel/sqbind.h"
#include "smallTerrainStreams.h"
#include "stepFixture.h"
#include "worldScriptVm.h"
#include "worldStateSave.h"

namespace {

sqbind::SqObject globals;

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
  // Bodies on a grid, moving toward each other, stepped and saved to `path`.
  void stepAndSave(const std::string& path) {
    SQVM* vm = sqbind::create_vm(1024);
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
    for (int step = 0; step < 20; step++) run_step(step_graph());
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
