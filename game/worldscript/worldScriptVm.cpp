/*
 * Keeps the VM pointer beside a count of its settings.
 */
#include "worldScriptVm.h"

#include <atomic>

namespace {
SQVM* world_script_vm = nullptr;
std::atomic<uint64_t> world_script_vm_sets{0};
}  // namespace

SQVM* get_world_script_vm() { return world_script_vm; }
uint64_t world_script_vm_generation() { return world_script_vm_sets.load(std::memory_order_acquire); }

void set_world_script_vm(SQVM* vm) {
  world_script_vm = vm;
  // Counted after the store, so whoever acquires the new count sees the pointer.
  world_script_vm_sets.fetch_add(1, std::memory_order_release);
}
