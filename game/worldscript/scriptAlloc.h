// Allocations whose size a script chooses (point counts, radius arrays, region
// sizes): a request the engine heap cannot serve raises a script error naming
// the method instead of ending the game.
#pragma once

#include "cont/qy_dynArray.h"
#include "squirrel/sqbind_core.h"

// Room for n elements in `a`; throws SquirrelError(failure) when the heap has none.
// `failure` must be a literal ("not enough memory in placePoints()").
template <class T>
void reserve_or_throw(DynArray<T>& a, int64_t n, const char* failure) {
  if (n <= a.cap) return;
  void* p = n <= 0x7fffffff ? dlrealloc(a.data, sizeof(T) * size_t(n)) : nullptr;
  if (!p) throw sqbind::SquirrelError(failure);
  a.data = static_cast<T*>(p);
  a.cap = int(n);
}

// n elements, their values left as they were.
template <class T>
void resize_or_throw(DynArray<T>& a, int64_t n, const char* failure) {
  reserve_or_throw(a, n, failure);
  a.resize(int(n));
}
