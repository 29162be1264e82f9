// The allocator hooks: every byte the interpreter uses comes from the engine heap.
#include <cmath>

#include "misc/qy_heap.h"
#include "sqobject.h"

void* sq_vm_malloc(size_t size) { return dlmalloc(size ? size : 1); }

void* sq_vm_realloc(void* p, size_t, size_t size) { return dlrealloc(p, size ? size : 1); }

void sq_vm_free(void* p, size_t) {
  if (p) dlfree(p);
}

// Float to integer as a 32-bit build's C cast, made defined for every input.
SQInteger sq_float_to_int(SQFloat f) {
  if (std::isnan(f)) return INT32_MIN;
  if (f >= 2147483648.0f || f < -2147483648.0f) return INT32_MIN;
  return SQInteger(f);
}
