// The allocator hooks: every byte the interpreter uses comes from the engine heap.
#include <cmath>

#include "misc/qy_heap.h"
#include "sqobject.h"

// Blocks this thread holds; tests check that closing a VM gives back every block.
static thread_local int64_t t_liveBlocks = 0;

int64_t sq_vm_live_blocks() { return t_liveBlocks; }

void* sq_vm_malloc(size_t size) {
  void* p = dlmalloc(size ? size : 1);
  if (p) t_liveBlocks++;
  return p;
}

void* sq_vm_realloc(void* p, size_t, size_t size) {
  void* q = dlrealloc(p, size ? size : 1);
  if (q && !p) t_liveBlocks++;
  return q;
}

void sq_vm_free(void* p, size_t) {
  if (!p) return;
  t_liveBlocks--;
  dlfree(p);
}

// Float to integer as a 32-bit build's C cast, made defined for every input.
SQInteger sq_float_to_int(SQFloat f) {
  if (std::isnan(f)) return INT32_MIN;
  if (f >= 2147483648.0f || f < -2147483648.0f) return INT32_MIN;
  return SQInteger(f);
}
