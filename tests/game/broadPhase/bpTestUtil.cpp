/*
 * Gives broad phase tests a brute-force pair set to compare with the pairs BroadPhase reports,
 * both with the lower index first, and starts and stops the task threads around the whole test
 * run.
 */
#include "bpTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "wrappedBox.h"

PairSet naive_pairs(const BroadPhase& bp, const std::vector<bool>& dirty) {
  PairSet out;
  auto live = [&](int i) { return !bp.nodes[i].isFree && bp.nodes[i].isLeaf; };
  for (int i = 0; i < bp.nodes.num; i++) {
    // One dirty end is enough for a pair. If both are dirty it is found twice, and the set keeps
    // one.
    if (!live(i) || !dirty[i]) continue;
    for (int j = 0; j < bp.nodes.num; j++)
      if (j != i && live(j) && wrapped_boxes_overlap(bp.nodes[i].box, bp.nodes[j].box))
        out.insert({std::min(i, j), std::max(i, j)});
  }
  return out;
}

PairSet collect_pairs(BroadPhase& bp) {
  PairSet out;
  bp.updatePairs([&](int a, int b) {
    EXPECT_LT(a, b);
    EXPECT_TRUE(out.insert({a, b}).second) << "pair reported twice: " << a << ", " << b;
  });
  return out;
}

namespace {

class TaskEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Set before init_multi_task, so that the variable is in place when the task system starts.
    setenv("QY_TASK_THREADS", QY_TEST_TASK_THREADS == 1 ? "1" : "0", 1);
    init_multi_task(QY_TEST_TASK_THREADS);
  }
  void TearDown() override { close_multi_task(); }
};
// Registered during static initialisation, before main runs; googletest takes ownership of the
// object.
const auto* env = ::testing::AddGlobalTestEnvironment(new TaskEnv);

}  // namespace
