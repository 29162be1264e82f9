// Droplet erosion and its parameters from script tables.
#include "erosion.h"

#include <gmock/gmock.h>

#include <physfs.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "genFixture.h"
#include "misc/qy_log.h"
#include "progressDouble.h"
#include "squirrel/sqbind_vec4f.h"

namespace {

using namespace HeightmapData;

// Takes an offset from an earlier log_end() and copies the text while holding the lock, because
// the buffer is shared and may be appended to by other threads.
std::string log_since(int start) {
  std::lock_guard lock(debug_log_mutex);
  return std::string(debug_log_text.data + start, size_t(debug_log_text.num - start));
}
int log_end() {
  std::lock_guard lock(debug_log_mutex);
  return debug_log_text.num;
}

// A bowl sloping toward (256, 256), grey ground.
void bowl() {
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      float dx = float(x) - 256, dz = float(z) - 256;
      // A cone rising 0.2 per cell away from the centre, with ripples of up to 4 either way that
      // add local bumps and hollows.
      hmap[hmap_index(x, z)] = sqrtf(dx * dx + dz * dz) * 0.2f + 4 * sinf(float(x) * 0.1f) * cosf(float(z) * 0.07f);
    }
}

struct CountingParams : ErosionParams {
  int periods = 0;
  void onPeriod() override { periods++; }
};

class ErosionTest : public GenTest {};

// The hashes pin the exact land and colours, so a change in the order of random draws or of float
// operations shows here even if the terrain looks the same. The pictures help to judge such a
// change by eye.
TEST_F(ErosionTest, PinnedRunWithReactions) {
  bowl();
  ErosionParams p;
  p.reactions.push(make_erosion_reaction(_mm_setr_ps(1, 0, 0, 0), _mm_setr_ps(0, 1, 0, 0), 0.01f));
  p.reactions.push(make_erosion_reaction(_mm_set1_ps(0), _mm_setr_ps(0.5f, 0.2f, 0.1f, 1), 0.02f));
  p.reactions.push(make_erosion_reaction(_mm_setr_ps(2, 1, 0, 0), _mm_setr_ps(-1, 0, 1, 0), 0.5f));
  genDropletErosion(20000, p);
  EXPECT_EQ(land_hash(), 15467978188760076701ull) << std::hex << land_hash();
  EXPECT_EQ(color_hash(), 16198295186325947189ull) << std::hex << color_hash();
  write_land_picture("erosion.png");
  write_color_picture("erosion_colors.png");
}

TEST_F(ErosionTest, DropletOnFlatLandEndsAtOnce) {
  ErosionParams p;
  // The overlay starts non-zero so that a deposit, which clears it, can be seen even when it adds
  // no height.
  for (int i = 0; i < HMAP_CELLS; i++) surface[i].topColor = 0xFF000000u;
  int start = log_end();
  genDropletErosion(1, p);
  EXPECT_THAT(log_since(start), testing::HasSubstr("0.00 average path length, 0 long paths cut, 1 random directions picked"));
  // Only the start cell's corner took the zero deposit (the droplet sits on it).
  int touched = 0;
  for (int i = 0; i < HMAP_CELLS; i++) {
    ASSERT_EQ(hmap[i], 0.0f);
    touched += surface[i].topColor == 0;
  }
  EXPECT_EQ(touched, 4);
}

TEST_F(ErosionTest, WithAllWaterLostNothingIsCarried) {
  bowl();
  // Compared exactly, cell by cell, so even a tiny amount taken and put back elsewhere would fail.
  std::vector<float> before(hmap, hmap + HMAP_CELLS);
  ErosionParams p;
  p.Kw = 1;  // capacity 0 from the second step on; the first step deposits 0
  genDropletErosion(300, p);
  for (int i = 0; i < HMAP_CELLS; i++) ASSERT_EQ(hmap[i], before[i]) << i;
}

TEST_F(ErosionTest, CountZeroOrLessRunsNothingButLogs) {
  bowl();
  uint64_t h = land_hash();
  // A negative count acts like zero. The average still prints as 0.00, so having no droplets must
  // not lead to a division by zero.
  for (int count : {0, -5}) {
    ErosionParams p;
    int start = log_end();
    genDropletErosion(count, p);
    EXPECT_EQ(land_hash(), h);
    std::string log = log_since(start);
    EXPECT_THAT(log, testing::HasSubstr("computed       0 erosion droplets in"));
    EXPECT_THAT(log, testing::HasSubstr("0.00 average path length, 0 long paths cut, 0 random directions picked"));
  }
}

TEST_F(ErosionTest, PeriodHookEveryPeriodStep) {
  bowl();
  CountingParams p;
  p.periodStep = 1;
  genDropletErosion(7, p);
  EXPECT_EQ(p.periods, 7);
  p.periods = 0;
  p.periodStep = 3;
  genDropletErosion(10, p);
  // The hook runs after droplets 3, 6 and 9; the tenth leaves a period unfinished and causes no
  // call.
  EXPECT_EQ(p.periods, 3);
}

// Begins the close from the test's thread after the third droplet, and goes on
// once it has begun.
struct ClosingParams : ErosionParams {
  // Both fields are atomic because the hook runs on a worker thread while the test's thread polls
  // closeNow.
  std::atomic<int> periods{0};
  std::atomic<bool> closeNow{false};
  void onPeriod() override {
    if (++periods != 3) return;
    // Announces the third droplet, then holds it until the stop flag is up. Without the wait a
    // fourth droplet could start before the close, and the count would depend on timing.
    closeNow = true;
    while (!task_workers_stop.load()) std::this_thread::yield();
  }
};

// A close during the erosion of a world's generation gives its worker up before
// the next droplet, whichever droplet the close came in.
TEST_F(ErosionTest, ACloseGivesTheWorkerUpBeforeTheNextDroplet) {
  // In this style the child process runs the test binary afresh rather than continuing from a
  // fork, which matters because the statement starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code carries the result: 0 only if the hook ran exactly three times out of a possible
  // 50. Buffers are flushed by hand since _exit does not do it.
  EXPECT_EXIT(
      {
        bowl();
        init_multi_task(2);
        static ClosingParams p;
        p.periodStep = 1;
        (new FuncTask("erodes", [](FuncTask*) {
          StoppableWork stoppable;
          genDropletErosion(50, p);
          return MultiTask::KILL;
        }))->schedule();
        while (!p.closeNow) std::this_thread::yield();
        close_multi_task();
        fflush(nullptr);
        _exit(p.periods == 3 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Every 16,384 droplets, before the next one starts, never before the first.
// Flat land keeps every droplet to one step.
TEST_F(ErosionTest, ProgressBeforeEvery16384thDroplet) {
  // The value is the droplet's index plus a half over the count, so the first call for 40000
  // droplets reports 16384.5 / 40000, about 0.41. With exactly 16384 droplets there is no next one
  // and so no call.
  struct Case {
    int count;
    std::vector<float> progress;
  };
  const Case cases[] = {
      {1, {}},
      {16384, {}},
      {16385, {16384.5f / 16385}},
      {40000, {16384.5f / 40000, 32768.5f / 40000}},
  };
  for (const Case& c : cases) {
    // The recorded calls outlive a run, so each case starts from an empty list.
    progress_calls.clear();
    ErosionParams p;
    genDropletErosion(c.count, p);
    ASSERT_EQ(progress_calls.size(), c.progress.size()) << c.count;
    for (size_t i = 0; i < c.progress.size(); i++) {
      EXPECT_EQ(progress_calls[i].first, "Calculating erosion");
      EXPECT_FLOAT_EQ(progress_calls[i].second, c.progress[i]) << c.count << " call " << i;
    }
  }
}

TEST_F(ErosionTest, ReactionsRunOnAZeroDeposit) {
  // One reaction pulling red to zero at any colour: the first step's zero
  // deposit on the start corners already runs it.
  for (int i = 0; i < HMAP_CELLS; i++) surface[i].color = 0xFFFF8040u;
  ErosionParams p;
  p.reactions.push(make_erosion_reaction(_mm_setzero_ps(), _mm_setr_ps(-1, 0, 0, 0), 1));
  genDropletErosion(1, p);
  int reddened = 0;
  // Lane 0 of a reaction acts on the byte at bits 16 to 23 of the colour, so red that has been
  // pulled to zero leaves that byte empty.
  for (int i = 0; i < HMAP_CELLS; i++) reddened += (surface[i].color & 0x00FF0000u) == 0;
  EXPECT_GE(reddened, 1);
  // Cell 12345 stands for land the droplet does not touch, so the reaction is not applied to the
  // whole grid.
  EXPECT_EQ(surface[12345].color, 0xFFFF8040u);
}

class ErosionScriptTest : public ErosionTest {
 protected:
  SQVM* vm = nullptr;
  void SetUp() override {
    ErosionTest::SetUp();
    ASSERT_TRUE(PHYSFS_init(nullptr));  // the error handler names script files through it
    vm = sqbind::create_vm(1024);
    bind_vec4f(vm);
  }
  void TearDown() override {
    // The VM closes first, while PhysicsFS is still there for its error handler.
    sqbind::close_vm(vm);
    PHYSFS_deinit();
  }

  // The value of a script expression.
  sqbind::SqObject eval(const std::string& expr) {
    // The expression becomes a small script whose root table is passed as this. The call leaves
    // the closure and the result on the stack, so the result is taken into an object before both
    // are popped.
    std::string src = "return (" + expr + ");";
    EXPECT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(vm, src.c_str(), SQInteger(src.size()), "expr", SQTrue)));
    sq_pushroottable(vm);
    EXPECT_TRUE(SQ_SUCCEEDED(sq_call(vm, 1, SQTrue, SQTrue)));
    sqbind::SqObject o(vm, -1);
    sq_pop(vm, 2);
    return o;
  }
};

TEST_F(ErosionScriptTest, NullKeepsTheDefaults) {
  SqErosionParams p;
  read_erosion_params(vm, eval("null"), p);
  ErosionParams d;
  EXPECT_EQ(p.Kq, d.Kq);
  EXPECT_EQ(p.Kw, 0.001f);
  EXPECT_EQ(p.minSlope, 0.05f);
  EXPECT_EQ(p.periodStep, 10240);
  EXPECT_EQ(p.reactions.num, 0);
  EXPECT_TRUE(p.onPeriodFunc.isNull());
}

TEST_F(ErosionScriptTest, KeysOverrideAndPeriodStepNeedsTheHook) {
  SqErosionParams p;
  sqbind::SqObject t = eval("{Kq = 3, Kr = 0.5, g = 9, reactionTime = 7, periodStep = 5}");
  read_erosion_params(vm, t, p);
  EXPECT_EQ(p.Kq, 3.0f);
  EXPECT_EQ(p.Kr, 0.5f);
  EXPECT_EQ(p.g, 9.0f);
  EXPECT_EQ(p.reactionTime, 7.0f);
  // A key missing from the table keeps its default.
  EXPECT_EQ(p.Kd, 0.02f);
  EXPECT_EQ(p.periodStep, 10240);  // no onPeriod: periodStep is ignored
}

TEST_F(ErosionScriptTest, HookCallsTheTablesFunctionWithTheTableAsThis) {
  bowl();
  sqbind::SqObject t = eval("{calls = 0, periodStep = 2, function onPeriod() { calls++ }}");
  SqErosionParams p;
  read_erosion_params(vm, t, p);
  EXPECT_EQ(p.periodStep, 2);
  genDropletErosion(6, p);
  // The script's calls++ reaches this slot only if the table itself is this. Six droplets with a
  // period of 2 make three calls.
  EXPECT_EQ(t.getSlot<int>("calls"), 3);
}

TEST_F(ErosionScriptTest, FailingHookLeavesAppliedDropletsAndNoStatistics) {
  bowl();
  uint64_t before = land_hash();
  // The hook throws at its first call, after 50 of the 1000 droplets. Their changes stay in the
  // land, while the statistics line, logged at the end of a run, is not reached.
  sqbind::SqObject t = eval("{periodStep = 50, function onPeriod() { throw \"stop\" }}");
  SqErosionParams p;
  read_erosion_params(vm, t, p);
  int start = log_end();
  try {
    genDropletErosion(1000, p);
    ADD_FAILURE() << "the hook's error did not leave the run";
  } catch (const sqbind::SquirrelError& e) {
    EXPECT_STREQ(e.msg, "SqFunc<> call failed");
  }
  EXPECT_NE(land_hash(), before);
  EXPECT_THAT(log_since(start), testing::Not(testing::HasSubstr("erosion droplets in")));
}

TEST_F(ErosionScriptTest, ReactionsFromScript) {
  SqErosionParams p;
  // A plain number fills all four lanes, and colours may be arrays or vec4f. The change is stored
  // already multiplied by the rate, 255 * 0.5 = 127.5. The start colour is rounded with ties to
  // even, so 12.5, 13.5 and -2.5 become 12, 14 and -2.
  read_erosion_params(vm, eval("{reactions = [[0, 255, 0.5], [[12.5, 13.5, -2.5, 1], vec4f(0, 0, 0, 0), 1]]}"), p);
  ASSERT_EQ(p.reactions.num, 2);
  alignas(16) float delta[4];
  _mm_store_ps(delta, p.reactions[0].delta);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(p.reactions[0].from[i], 0);
    EXPECT_EQ(delta[i], 127.5f);
  }
  EXPECT_THAT(std::vector<int>(p.reactions[1].from, p.reactions[1].from + 4), testing::ElementsAre(12, 14, -2, 1));
}

TEST_F(ErosionScriptTest, WrongTypesAreBindingErrors) {
  // The list covers a wrong type at each level: a value, the reaction list, one reaction, a
  // colour, and a reaction that is too short. The last table has an onPeriod, so its fractional
  // periodStep is not passed over as it would be without a hook.
  const char* tables[] = {
      "{Kq = \"x\"}", "{reactions = 3}", "{reactions = [5]}", "{reactions = [[0, \"a\", 1]]}",
      "{reactions = [[0, 1]]}", "{onPeriod = function() {}, periodStep = 1.5 , Kw = null}",
  };
  for (const char* t : tables) {
    // A new object for each table, so values read before one throw do not carry over into the
    // next.
    SqErosionParams p;
    EXPECT_THROW(read_erosion_params(vm, eval(t), p), sqbind::SquirrelError) << t;
  }
}

}  // namespace
