// Generator tasks started, polled, awaited and removed through the world
// script's natives, and generator runs: their seeds, viewer flag, random
// draws and the failures that end the program; the shipped samples' clouds.
#include <gmock/gmock.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "generatorNatives.h"
#include "generatorRandom.h"
#include "generatorTask.h"
#include "misc/qy_log.h"
#include "mtask/multiTask.h"
#include "pcloud.h"
#include "squirrelFixture.h"
#include "zell/runtime/zellCode.h"
#include "zell/runtime/zellVM.h"

namespace {

class GeneratorTaskTest : public SquirrelFixture {
 protected:
  static void SetUpTestSuite() {
    // The main thread alone: queued tasks run only when a wait runs them.
    if (task_current.num == 0) init_multi_task(1);
  }
  void SetUp() override {
    SquirrelFixture::SetUp();
    std::filesystem::create_directories(dir / "gen");
    script("empty", "function main(table p) { }");
    script("offset", "function main(table p) { set_viewer_y_offset(frnd()) }");
    script("viewer", "function main(table p) { if (IN_VIEWER) { set_viewer_y_offset(1.0) } else { set_viewer_y_offset(2.0) } }");
  }
  void TearDown() override {
    wait_for_all_generators();
    remove_finished_generator_tasks();
    SquirrelFixture::TearDown();
  }
  void script(const char* name, const std::string& text) { std::ofstream(dir / "gen" / (std::string(name) + ".zell")) << text; }
  int eval_int(const std::string& body) {
    std::string error;
    sqbind::SqObject r = run(body, &error);
    EXPECT_EQ(error, "") << body;
    SQInteger v = -99;
    sq_pushobject(vm, r.obj);
    sq_getinteger(vm, -1, &v);
    sq_pop(vm, 1);
    return int(v);
  }
  // The viewer offset the generator leaves, run with the parameters.
  float offset_after(const char* generator, const std::string& params) {
    set_viewer_y_offset(-1.0f);
    eval_int(std::string("local id = add_generator_task(\"gen/") + generator + "\", " + params +
             "); wait_for_generators([id]); return get_generator_task_status(id)");
    return get_viewer_y_offset();
  }
  // The bytes of the named cloud once the generator has run with the parameters.
  std::string cloud_after(const char* generator, const char* params, const char* cloud) {
    EXPECT_EQ(eval_int(std::string("local id = add_generator_task(\"") + generator + "\", " + params +
                       "); wait_for_generators([id]); return get_generator_task_status(id)"),
              1);
    std::lock_guard lock(pcloud_registry_mutex);
    for (PointCloud* c : pcloud_registry)
      if (strcmp(c->name.ptr(), cloud) == 0) return std::string(reinterpret_cast<const char*>(c->data.data), size_t(c->data.num));
    ADD_FAILURE() << "no cloud " << cloud;
    return std::string();
  }
  // How much greener than red and blue the named cloud's points are on
  // average, in colour levels, among those whose normal points up (y above
  // 0.7), sideways (y within 0.3 of 0) and down (y below -0.7).
  struct Greenness {
    float up, side, down;
  };
  static Greenness greenness(const char* cloud) {
    std::lock_guard lock(pcloud_registry_mutex);
    float sum[3] = {}, count[3] = {};
    for (PointCloud* c : pcloud_registry)
      if (strcmp(c->name.ptr(), cloud) == 0 && c->colrCh >= 0 && c->normCh >= 0)
        for (int i = 0; i < c->numPoints; i++) {
          const float y = gety(unpack_normal(c->readU(i, c->normCh)));
          const int facing = y > 0.7f ? 0 : std::fabs(y) < 0.3f ? 1 : y < -0.7f ? 2 : -1;
          if (facing < 0) continue;
          const uint32_t colour = c->readU(i, c->colrCh);
          sum[facing] += float(colour >> 8 & 0xFF) - float((colour >> 16 & 0xFF) + (colour & 0xFF)) / 2;
          count[facing]++;
        }
    for (int k = 0; k < 3; k++) EXPECT_GT(count[k], 0) << cloud << " has no points facing " << k;
    return {sum[0] / count[0], sum[1] / count[1], sum[2] / count[2]};
  }
  // The "colr" words of the named cloud's points.
  static std::vector<uint32_t> cloud_colours(const char* cloud) {
    std::lock_guard lock(pcloud_registry_mutex);
    std::vector<uint32_t> colours;
    for (PointCloud* c : pcloud_registry)
      if (strcmp(c->name.ptr(), cloud) == 0 && c->colrCh >= 0)
        for (int i = 0; i < c->numPoints; i++) {
          uint32_t word;
          memcpy(&word, c->data.data + size_t(i) * size_t(c->stride) + size_t(c->colrCh), 4);
          colours.push_back(word);
        }
    return colours;
  }
  void copy_samples() {
    for (const char* folder : {"pcgen", "pclib"})
      std::filesystem::copy(std::string(DATA_DIR "/") + folder, dir / folder, std::filesystem::copy_options::recursive);
  }
  static std::string log_since(int start) { return std::string(debug_log_text.data + start, size_t(debug_log_text.num - start)); }
};

TEST_F(GeneratorTaskTest, IdsStatusFilesAndRemoval) {
  const int logStart = debug_log_text.num;
  const int a = eval_int("return add_generator_task(\"gen/empty\", {seed = 3})");
  const int b = eval_int("return add_generator_task(\"gen/empty\", {f = function() {}})");
  const int c = eval_int("return add_generator_task(\"gen/empty\", null)");
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(c, a + 2);
  EXPECT_NE(log_since(logStart).find("ERROR: invalid parameter in add_generator_task(): getInst: invalid argument type"),
            std::string::npos);
  EXPECT_EQ(get_generator_task_status(a), 0);  // queued: nothing has run it yet
  EXPECT_EQ(get_generator_task_status(b), -1);
  DynArray<String> files;
  files.push(String("kept"));
  get_generator_task_files(a, files);
  ASSERT_EQ(files.num, 1);
  EXPECT_STREQ(files[0].ptr(), "kept");

  remove_finished_generator_tasks();
  EXPECT_EQ(get_generator_task_status(a), 0);
  eval_int(std::string("wait_for_generators([") + std::to_string(a) + ", " + std::to_string(c) + "]); return 0");
  EXPECT_EQ(get_generator_task_status(a), 1);
  EXPECT_EQ(get_generator_task_status(c), 1);
  get_generator_task_files(a, files);
  ASSERT_EQ(files.num, 2);
  EXPECT_STREQ(files[0].ptr(), "EXTERN");
  EXPECT_STREQ(files[1].ptr(), "gen/empty.zell");

  eval_int(std::string("remove_generator_task(") + std::to_string(a) + "); remove_generator_task(12345); return 0");
  EXPECT_EQ(get_generator_task_status(a), -1);
  EXPECT_EQ(get_generator_task_status(c), 1);
  eval_int("remove_finished_generator_tasks(); return 0");
  EXPECT_EQ(get_generator_task_status(c), -1);
}

TEST_F(GeneratorTaskTest, WaitsReturnForNothingAndRefuseNonIntegers) {
  EXPECT_EQ(failure("wait_for_generators([]); wait_for_generators([99999, -1]); wait_for_all_generators()"), "");
  // Scripts see the native's failure; the native throws the binding's type error.
  for (const char* ids : {"[\"x\"]", "[1.5]", "3", "null"}) {
    SCOPED_TRACE(ids);
    EXPECT_NE(failure(std::string("wait_for_generators(") + ids + ")"), "");
    try {
      wait_for_generators(run(std::string("return ") + ids));
      ADD_FAILURE() << "no error";
    } catch (const sqbind::SquirrelError& e) {
      EXPECT_STREQ(e.msg, "sq_get*() failed (type error)");
    }
  }
}

TEST_F(GeneratorTaskTest, RemovingAQueuedTaskFreesItOnceItHasRun) {
  const int id = eval_int("return add_generator_task(\"gen/empty\", {})");
  EXPECT_EQ(get_generator_task_status(id), 0);
  remove_generator_task(id);
  EXPECT_EQ(get_generator_task_status(id), -1);
  while (MultiTask::processTasks(false, 0)) {
  }
  remove_finished_generator_tasks();  // frees the removed task, now finished
}

TEST_F(GeneratorTaskTest, SeedsComeFromIntegerParametersAndNeverLeaveZero) {
  const float first = 0.5976788f;  // the first draw of seeds 1 and 1
  struct Case {
    const char* params;
    bool defaultState;
  } cases[] = {
      {"{}", true}, {"null", true}, {"\"text\"", true}, {"{seed = 1, wseed = 1}", true}, {"{seed = 2.5, wseed = true}", true},
      {"{seed = 1, wseed = 2}", false}, {"{seed = 7}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    EXPECT_EQ(offset_after("offset", c.params) == first, c.defaultState) << offset_after("offset", c.params);
  }
  // A zero state becomes 1: the same as seed 0 and wseed 1.
  EXPECT_EQ(offset_after("offset", "{seed = 0, wseed = 0}"), offset_after("offset", "{seed = 0, wseed = 1}"));
}

TEST_F(GeneratorTaskTest, ViewerFlagFromAnIntOrBool) {
  struct Case {
    const char* params;
    float offset;
  } cases[] = {
      {"{inViewer = 1}", 1.0f}, {"{inViewer = true}", 1.0f}, {"{inViewer = 0}", 2.0f}, {"{inViewer = null}", 2.0f},
      {"{inViewer = 1.0}", 2.0f}, {"{}", 2.0f}, {"5", 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    EXPECT_EQ(offset_after("viewer", c.params), c.offset);
  }
}

// The built-in library is declared for every run, between the viewer offset and the classes.
TEST_F(GeneratorTaskTest, RunsSeeTheLibrary) {
  script("library", "function main(table p) { set_viewer_y_offset(sqrt(16.0) + PI) }");
  EXPECT_FLOAT_EQ(offset_after("library", "{}"), 4.0f + float(M_PI));
}

// A cloud published by a generator whose shape depends on its random draws.
TEST_F(GeneratorTaskTest, RunsWithTheSameSeedsPublishTheSameCloud) {
  script("blob",
         "function main(table p) {\n"
         "  VoxelGrowth g = VoxelGrowth(0.05)\n"
         "  g.addSphere(vec4f(rndf(-1.0, 1.0), 0.0, 0.0, 1.0), 0.2 + frnd() * 0.2, p)\n"
         "  g.addCapsule(vec4f(0.0, 0.0, 0.0, 1.0), vec4f(0.0, rndf(0.5, 1.5), 0.0, 1.0), 0.1, p)\n"
         "  g.setVoxelPCloud(\"gen_blob\")\n"
         "}");
  const std::string first = cloud_after("gen/blob", "{seed = 5, wseed = 9}", "gen_blob");
  EXPECT_GT(first.size(), 1000u);
  EXPECT_EQ(cloud_after("gen/blob", "{seed = 5, wseed = 9}", "gen_blob"), first);
  EXPECT_NE(cloud_after("gen/blob", "{seed = 6, wseed = 9}", "gen_blob"), first);
}

// Each shipped sample, named and sized by its parameters, publishes the same
// cloud from the same seeds; another seed or size changes it.
TEST_F(GeneratorTaskTest, SamplesAreDeterministic) {
  copy_samples();
  for (const char* sample : {"blob", "rock", "tree", "ornament"}) {
    SCOPED_TRACE(sample);
    const std::string generator = std::string("pcgen/") + sample;
    auto cloud = [&](const char* seeds, const char* extra, const char* name) {
      return cloud_after(generator.c_str(), (std::string("{") + seeds + extra + ", name = \"" + name + "\"}").c_str(), name);
    };
    const std::string first = cloud("seed = 3, wseed = 4", ", size = 1.5", "a");
    EXPECT_GT(first.size(), 1000u);
    EXPECT_EQ(cloud("seed = 3, wseed = 4", ", size = 1.5", "a"), first);
    EXPECT_NE(cloud("seed = 5, wseed = 4", ", size = 1.5", "a"), first);
    const std::string other = cloud("seed = 3, wseed = 4", "", "b");
    EXPECT_GT(other.size(), 1000u);
    EXPECT_NE(other, first);
  }
}

// Each sample paints its points instead of leaving the export's one grey (or
// the voxel markers' white); the rock wears moss on top; the creatures of
// seeds 1 to 3 wear colours a player tells apart: no two of their mean colours
// are alike, and none is grey.
TEST_F(GeneratorTaskTest, SamplesColourTheirPoints) {
  copy_samples();
  for (const char* sample : {"blob", "rock", "tree", "ornament"}) {
    const std::string params = std::string("{seed = 1, wseed = 4, name = \"") + sample + "\"}";
    cloud_after((std::string("pcgen/") + sample).c_str(), params.c_str(), sample);
    const std::vector<uint32_t> colours = cloud_colours(sample);
    EXPECT_GT(std::set<uint32_t>(colours.begin(), colours.end()).size(), 50u) << sample;
  }
  // The rock's moss grows on the faces turned up, not on its sides or underneath.
  const Greenness rock = greenness("rock");
  EXPECT_GT(rock.up, rock.side + 10) << "no moss on top";
  EXPECT_LT(rock.down, rock.side + 3) << "moss underneath";
  float mean[3][3] = {};
  for (int seed = 1; seed <= 3; seed++) {
    const std::string params = "{seed = " + std::to_string(seed) + ", wseed = 4, name = \"creature\"}";
    cloud_after("pcgen/blob", params.c_str(), "creature");
    const std::vector<uint32_t> colours = cloud_colours("creature");
    ASSERT_FALSE(colours.empty());
    for (uint32_t c : colours)
      for (int k = 0; k < 3; k++) mean[seed - 1][k] += float(c >> (16 - 8 * k) & 0xFF) / float(colours.size());
    const auto [lo, hi] = std::minmax({mean[seed - 1][0], mean[seed - 1][1], mean[seed - 1][2]});
    EXPECT_GT(hi - lo, 40.0f) << "seed " << seed << " is grey";
  }
  for (int a = 0; a < 3; a++)
    for (int b = a + 1; b < 3; b++) {
      float apart = 0;
      for (int k = 0; k < 3; k++) apart = std::max(apart, std::fabs(mean[a][k] - mean[b][k]));
      EXPECT_GT(apart, 40.0f) << "seeds " << a + 1 << " and " << b + 1;
    }
}

TEST(GeneratorRandomDraws, FollowTheRunsStateAndStayInRange) {
  ZellCode code;
  ZellVM* vm = code.createVM();
  GeneratorRandom random;
  random.wseed = 1;
  random.seed = 1;
  vm->user = &random;
  for (float want : {0.5976788f, 0.7156731f, 0.4441587f}) EXPECT_NEAR(frnd(vm), want, 1e-7f);
  bool seen[8] = {};
  for (int i = 0; i < 2000; i++) {
    EXPECT_EQ(rndi(vm, 5, 5), 5);
    const int r = rndi(vm, 7, 3);
    ASSERT_TRUE(r >= 3 && r <= 7) << r;
    seen[r] = true;
    const float f = frnd(vm);
    ASSERT_TRUE(f >= 0.0f && f < 1.0f);
    const float g = rndf(vm, 2.0f, -2.0f);
    ASSERT_TRUE(g > -2.0f && g <= 2.0f) << g;
  }
  for (int r = 3; r <= 7; r++) EXPECT_TRUE(seen[r]) << r;
  vm->destroy();
}

// The log holds `error` once: the fatal error's report, with its call stack.
::testing::Matcher<const std::string&> logged_once_with_stack(const std::string& error) {
  return ::testing::Truly([line = "| " + error](const std::string& out) {
    size_t at = out.find(line);
    return at != std::string::npos && out.compare(at + line.size(), 13, ": Call stack ") == 0 &&
           out.find(line, at + 1) == std::string::npos;
  });
}

// A failed run ends the program after its log lines, in order, the last the
// error with one prefix, logged once.
void expect_run_fails(const char* name, const char* source, const std::string& lines) {
  const std::string error = std::string("ERROR: generator 'gen/") + name + "' failed";
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        std::ofstream(std::filesystem::path("gen") / (std::string(name) + ".zell")) << source;
        PHYSFS_mount(".", nullptr, 1);
        sqbind::SqObject none;
        add_generator_task((std::string("gen/") + name).c_str(), none);
        wait_for_all_generators();
      },
      ::testing::ExitedWithCode(100),
      ::testing::AllOf(::testing::ContainsRegex(lines + ".*\\| " + error), logged_once_with_stack(error)));
}

TEST_F(GeneratorTaskTest, FailedRunsEndTheProgram) {
  std::filesystem::current_path(dir);
  expect_run_fails("nomain", "function other(table p) { }",
                   "--- running generator 'gen/nomain'.*compiled 'gen/nomain' in [0-9]+ ms.*"
                   "ERROR: no 'main' function in generator script 'gen/nomain'.*"
                   "--- generated 'gen/nomain' in [0-9]+ ms total.*ERROR: generator 'gen/nomain' failed");
  for (const char* wrong : {"function main() { }", "function main(int p) { }", "function main(table p) : int { return 1 }"})
    expect_run_fails("wrongmain", wrong,
                     "ERROR: invalid 'main' function type in script 'gen/wrongmain'.*"
                     "--- generated 'gen/wrongmain' in [0-9]+ ms total.*ERROR: generator 'gen/wrongmain' failed");
  expect_run_fails("broken", "function main(table p) { undefined_call() }",
                   "--- running generator 'gen/broken'.*compiled 'gen/broken'.*!!! [0-9]+ errors in 'gen/broken' !!!.*"
                   "--- generated 'gen/broken' in [0-9]+ ms total.*ERROR: generator 'gen/broken' failed");
}

// A run-time error of the generator's code ends the program with one line in
// a compile error's shape: the script's position, then one "ERROR: ". It is
// logged once, with the call stack.
TEST_F(GeneratorTaskTest, RunTimeErrorsAreLoggedAsTheScriptsErrors) {
  std::filesystem::current_path(dir);
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        std::ofstream("gen/divzero.zell") << "function main(table p) {\n"
                                             "  int zero = rndi(0, 0)\n"
                                             "  int x = 7 / zero\n"
                                             "}\n";
        PHYSFS_mount(".", nullptr, 1);
        sqbind::SqObject none;
        add_generator_task("gen/divzero", none);
        wait_for_all_generators();
      },
      ::testing::ExitedWithCode(100),
      ::testing::AllOf(::testing::ContainsRegex("--- running generator 'gen/divzero'.*\\| gen/divzero\\.zell\\(3,19\\)"),
                       logged_once_with_stack("gen/divzero.zell(3,19): ERROR: division by zero")));
}

}  // namespace
