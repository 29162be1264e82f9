// Generator tasks on worker threads: tasks removed while queued or running
// are freed once they finish, or at shutdown after the workers have stopped;
// runs on several threads at once publish what they would alone, and every
// sample publishes the same bytes on one thread as on eight.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "generatorTasks.h"
#include "mtask/multiTask.h"
#include "pcloud.h"
#include "physfsScratch.h"

namespace {

class GeneratorWorkersTest : public PhysfsScratch {};

// A cloud's bytes, empty when none is registered under the name.
std::string cloud_bytes(const char* name) {
  std::lock_guard lock(pcloud_registry_mutex);
  for (PointCloud* c : pcloud_registry)
    if (strcmp(c->name.ptr(), name) == 0) return std::string(reinterpret_cast<const char*>(c->data.data), size_t(c->data.num));
  return {};
}

TEST_F(GeneratorWorkersTest, RemovedWhileQueuedOrRunningAndFreedAtShutdown) {
  std::filesystem::create_directories(dir / "gen");
  for (int i = 0; i < 4; i++)
    std::ofstream(dir / "gen" / ("shape" + std::to_string(i) + ".zell"))
        << "function main(table p) {\n"
           "  VoxelGrowth g = VoxelGrowth(0.02)\n"
           "  g.addSphere(vec4f(0.0, 0.0, 0.0, 1.0), 0.5 + frnd() * 0.5, p)\n"
           "  g.setVoxelPCloud(\"gen_shape"
        << i << "\")\n}\n";
  init_multi_task(4);
  sqbind::SqObject none;
  // Alone first, for the bytes each should publish.
  std::string alone[4];
  for (int i = 0; i < 4; i++) {
    const int id = add_generator_task(("gen/shape" + std::to_string(i)).c_str(), none);
    wait_for_all_generators();
    EXPECT_EQ(get_generator_task_status(id), 1);
    alone[i] = cloud_bytes(("gen_shape" + std::to_string(i)).c_str());
    ASSERT_FALSE(alone[i].empty());
  }
  remove_finished_generator_tasks();
  // All at once on the workers: the same bytes.
  for (int i = 0; i < 4; i++) add_generator_task(("gen/shape" + std::to_string(i)).c_str(), none);
  wait_for_all_generators();
  for (int i = 0; i < 4; i++) EXPECT_EQ(cloud_bytes(("gen_shape" + std::to_string(i)).c_str()), alone[i]) << i;
  remove_finished_generator_tasks();
  // Removed at once, whatever state each has reached by then.
  int ids[8];
  for (int i = 0; i < 8; i++) ids[i] = add_generator_task(("gen/shape" + std::to_string(i % 4)).c_str(), none);
  for (int id : ids) {
    remove_generator_task(id);
    EXPECT_EQ(get_generator_task_status(id), -1);
  }
  close_multi_task();
  free_generator_tasks();
  free_all_pclouds();
}

// A worker waiting for generators runs them in its own slot, as it runs any
// task: the main thread's slot stays empty, and a close that timed out would
// name the generator the worker runs.
TEST_F(GeneratorWorkersTest, AWorkerWaitingForGeneratorsRunsThemUnderItsOwnIndex) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::filesystem::create_directories(dir / "gen");
  std::ofstream(dir / "gen" / "slow.zell") << "function main(table p) {\n  int s = 0\n"
                                              "  for (int i = 0; i < 100000000; i++) {\n    s = s + i\n  }\n}\n";
  EXPECT_EXIT(
      {
        init_multi_task(2);  // one worker: it runs the generator itself
        static std::atomic<bool> done{false};
        static MultiTask* waits = new FuncTask("waits", [](FuncTask*) {
          add_generator_task("gen/slow", sqbind::SqObject());
          wait_for_all_generators();
          done = true;
          return MultiTask::KILL;
        });
        waits->schedule();
        bool mainSlotUsed = false;
        bool workerRanIt = false;
        while (!done) {
          mainSlotUsed |= std::atomic_ref<MultiTask*>(task_current[0]).load() != nullptr;
          MultiTask* w = std::atomic_ref<MultiTask*>(task_current[1]).load();
          workerRanIt |= w && w != waits;
        }
        fflush(nullptr);
        _exit(!mainSlotUsed && workerRanIt ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The child's "HASH" lines: the worker count, then "name=hash" per cloud.
std::vector<std::vector<std::string>> sample_hashes(const char* threads) {
  FILE* p = popen((std::string("QY_TASK_THREADS=") + threads + " " + SAMPLES_HASH_CHILD + " 2>/dev/null").c_str(), "r");
  std::vector<std::vector<std::string>> rounds;
  if (!p) return rounds;
  char buf[1024];
  while (fgets(buf, sizeof buf, p))
    if (strncmp(buf, "HASH ", 5) == 0) {
      std::istringstream words(buf + 5);
      rounds.emplace_back();
      for (std::string w; words >> w;) rounds.back().push_back(w);
    }
  EXPECT_EQ(pclose(p), 0);
  return rounds;
}

TEST(SampleGeneratorsOnWorkers, OneThreadAndEightPublishTheSameClouds) {
  const auto serial = sample_hashes("1"), parallel = sample_hashes("8");
  ASSERT_EQ(serial.size(), 2u);
  ASSERT_EQ(parallel.size(), 2u);
  EXPECT_EQ(serial[0][0], "0");  // no workers: the waits run every task
  EXPECT_EQ(parallel[0][0], "7");
  auto clouds = [](const std::vector<std::string>& round) {
    return std::vector<std::string>(round.begin() + 1, round.end());
  };
  const std::vector<std::string> first = clouds(serial[0]);
  ASSERT_EQ(first.size(), 5u);
  for (const std::string& cloud : first) EXPECT_EQ(cloud.find("=none"), std::string::npos) << cloud;
  EXPECT_EQ(clouds(serial[1]), first);  // a second round in the same process
  EXPECT_EQ(clouds(parallel[0]), first);
  EXPECT_EQ(clouds(parallel[1]), first);
  auto hash = [](const std::string& cloud) { return cloud.substr(cloud.find('=') + 1); };
  EXPECT_NE(hash(first[0]), hash(first[4]));  // the tree from another seed
}

}  // namespace
