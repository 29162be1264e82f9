// Thousands of tasks with sub-tasks and dependants on all workers: every task
// runs exactly once (a task that returns RESTART runs twice by design), parents
// run after all their sub-tasks, main-thread tasks run on the main thread only,
// and every task the system owns is deleted exactly once.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "mtask/multiTask.h"
#include "taskTestUtil.h"

namespace {

struct Record {
  int expected_runs = 0;  // written before the task is scheduled
  std::atomic<int> runs{0};
  std::atomic<bool> done{false};
  std::atomic<int> wrong_thread{0};
};

struct Graph {
  static constexpr int SPAWNERS = 150, SUBS = 10, LEAVES = 3;
  static constexpr int TASKS = SPAWNERS * (1 + SUBS + SUBS / 2 * LEAVES);
  std::vector<Record> records = std::vector<Record>(TASKS);
  std::atomic<int> next_id{0};
  std::atomic<int> destroyed{0};
  std::atomic<int> parents_too_early{0};

  // Marks a run of task `id`; `subs` must all be done by now.
  void run(int id, const std::vector<int>& subs, bool main_only) {
    records[id].runs++;
    if (main_only && std::this_thread::get_id() != main_thread_id) records[id].wrong_thread++;
    for (int s : subs)
      if (!records[s].done) parents_too_early++;
  }

  int new_record(int expected_runs) {
    int id = next_id++;
    records[id].expected_runs = expected_runs;
    return id;
  }

  MultiTask* leaf(bool main_only, int& id_out) {
    int id = id_out = new_record(1);
    return new CountedTask("leaf", [this, id, main_only](FuncTask*) {
      run(id, {}, main_only);
      records[id].done = true;
      return MultiTask::KILL;
    }, destroyed, main_only ? main_thread_id : std::thread::id());
  }

  // First run adds leaves and restarts; the second run checks them and dies.
  MultiTask* forker(int n, int& id_out) {
    int id = id_out = new_record(2);
    auto subs = std::make_shared<std::vector<int>>();
    return new CountedTask("forker", [this, id, n, subs](FuncTask* self) {
      run(id, *subs, false);
      if (subs->empty()) {
        for (int i = 0; i < LEAVES; i++) {
          int sub;
          self->addSub(leaf((n + i) % 5 == 0, sub));
          subs->push_back(sub);
        }
        return MultiTask::RESTART;
      }
      records[id].done = true;
      return MultiTask::KILL;
    }, destroyed);
  }

  // Its function runs once; the task itself runs again after the sub-tasks.
  MultiTask* spawner(int s) {
    int id = new_record(1);
    return new SpawningTask("spawner", [this, id, s](SpawningTask* self) {
      run(id, {}, false);
      for (int i = 0; i < SUBS; i++) {
        int sub;
        self->addSub(i % 2 ? forker(s + i, sub) : leaf((s + i) % 7 == 0, sub));
      }
    });
  }
};

void run_graph(Graph& g) {
  DummyTask root("stress root");
  for (int s = 0; s < Graph::SPAWNERS; s++) root.addSub(g.spawner(s));
  root.schedule();
  run_until_finished(root);
}

TEST(TaskStress, EveryTaskExactlyOnceParentsAfterSubs) {
  for (int round = 0; round < 4; round++) {
    Graph g;
    run_graph(g);
    int total = g.next_id.load();
    ASSERT_EQ(total, Graph::TASKS);
    for (int i = 0; i < total; i++) {
      Record& r = g.records[i];
      EXPECT_EQ(r.runs.load(), r.expected_runs) << i;
      EXPECT_EQ(r.wrong_thread.load(), 0) << i;
    }
    EXPECT_EQ(g.parents_too_early.load(), 0);
    // A KILLed task is gone before its dependant goes on, so all are by the time the root has finished.
    EXPECT_EQ(g.destroyed.load(), total - Graph::SPAWNERS);
  }
}

}  // namespace
