/*
 * Tracks the world VM's holder with one atomic thread id and a per-thread nesting depth; only a
 * thread's outermost entry claims the id, and the matching exit gives it back.
 */
#include "worldVmEntry.h"

#include <atomic>
#include <thread>

#include "misc/qy_fatal.h"

namespace {

std::atomic<std::thread::id> vm_owner{};
thread_local int entry_depth = 0;

}  // namespace

bool world_vm_held_elsewhere() {
  std::thread::id owner = vm_owner.load();
  return owner != std::thread::id() && owner != std::this_thread::get_id();
}

WorldVmEntry::WorldVmEntry() {
  if (entry_depth++ > 0) return;
  std::thread::id none;
  [[maybe_unused]] bool taken = vm_owner.compare_exchange_strong(none, std::this_thread::get_id());
#ifndef NDEBUG
  ASSERT(taken && "world VM entered by a second thread");
#endif
}

WorldVmEntry::~WorldVmEntry() {
  if (--entry_depth > 0) return;
  std::thread::id self = std::this_thread::get_id();
  // Clears the id only if this thread holds it.
  vm_owner.compare_exchange_strong(self, std::thread::id());
}
