// Starts every sample generator at once, from the world script's natives, on
// the task system (QY_TASK_THREADS threads), twice, and prints one line per
// round: "HASH <workers> <name>=<hash of the cloud's bytes> ...". Started by
// the determinism test with different thread counts.
#include <physfs.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "generatorTasks.h"
#include "mtask/multiTask.h"
#include "pcloud.h"
#include "squirrel/sqbind.h"

namespace {

// Each sample from seeds 3 and 4, the tree also from seed 5, all at once.
const char* const START = R"(
  foreach (gen in ["tree", "rock", "ornament", "blob"])
    add_generator_task("pcgen/" + gen, { seed = 3, wseed = 4, name = gen })
  add_generator_task("pcgen/tree", { seed = 5, wseed = 4, name = "tree_other" })
  wait_for_all_generators()
  remove_finished_generator_tasks()
)";

uint64_t fnv1a(const uint8_t* bytes, int n) {
  uint64_t h = 14695981039346656037ull;
  for (int i = 0; i < n; i++) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}

std::string cloud_hash(const char* name) {
  std::lock_guard lock(pcloud_registry_mutex);
  for (PointCloud* c : pcloud_registry)
    if (strcmp(c->name.ptr(), name) == 0 && c->data.num > 0) {
      char text[40];
      snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(fnv1a(c->data.data, c->data.num)));
      return text;
    }
  return "none";
}

bool run(SQVM* vm, const char* src) {
  if (!sqbind::compile_buffer(vm, src, int(strlen(src)), "start")) return false;
  sq_pushroottable(vm);
  const bool ok = SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue));
  sq_pop(vm, 1);
  return ok;
}

}  // namespace

int main() {
  if (!PHYSFS_init(nullptr) || !PHYSFS_mount(DATA_DIR, nullptr, 1)) return 2;
  init_multi_task(8);
  SQVM* vm = sqbind::create_vm(1024);
  bind_generators(vm);
  for (int round = 0; round < 2; round++) {
    if (!run(vm, START)) return 3;
    std::string line = "HASH " + std::to_string(task_worker_count.load());
    for (const char* name : {"tree", "rock", "ornament", "blob", "tree_other"})
      line += std::string(" ") + name + "=" + cloud_hash(name);
    printf("%s\n", line.c_str());
  }
  close_multi_task();
  free_generator_tasks();
  free_all_pclouds();
  sqbind::close_vm(vm);
  PHYSFS_deinit();
  return 0;
}
