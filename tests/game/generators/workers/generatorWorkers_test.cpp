// Generator tasks on worker threads: tasks removed while queued or running
// are freed once they finish, or at shutdown after the workers have stopped;
// runs on several threads at once publish what they would alone.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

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

}  // namespace
