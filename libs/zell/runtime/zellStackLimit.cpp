#include "zell/runtime/zellStackLimit.h"

#include <pthread.h>

#include <algorithm>
#include <cstddef>

namespace {

// The error's report symbolises the call stack, which takes some 160 KiB: a
// quarter of a small thread's stack is too little for it.
constexpr size_t RESERVE_MIN = 256 << 10, RESERVE_MAX = 1 << 20;

// Initial-exec: the variable lies in the static thread-local block, at a fixed
// offset from the thread pointer that generated code can address.
__attribute__((tls_model("initial-exec"))) thread_local uintptr_t stack_limit = 0;

uintptr_t thread_pointer() {
  uintptr_t tp;
  asm("mov %%fs:0, %0" : "=r"(tp));  // the thread control block points to itself
  return tp;
}

}  // namespace

int32_t zell_stack_limit_offset() {
  return int32_t(intptr_t(reinterpret_cast<uintptr_t>(&stack_limit) - thread_pointer()));
}

void zell_init_stack_limit() {
  if (stack_limit) return;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr)) return;
  void* low = nullptr;
  size_t size = 0, guard = 0;
  pthread_attr_getstack(&attr, &low, &size);
  pthread_attr_getguardsize(&attr, &guard);
  pthread_attr_destroy(&attr);
  size_t reserve = std::clamp(size / 4, RESERVE_MIN, RESERVE_MAX);
  stack_limit = reinterpret_cast<uintptr_t>(low) + guard + reserve;
}
