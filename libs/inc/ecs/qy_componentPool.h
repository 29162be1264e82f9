// ComponentPool<T>: the components of one type in one world state.
//
// One slot array on the engine heap, addressed by index; free slots form a stack
// threaded through their own first four bytes (-1 ends it). A slot index stays the
// same for a component's whole life, also in every clone of the state, so rows
// that name slots stay valid when they are copied along. Liveness is not stored:
// a slot is free exactly when it is on the list, and the operations that visit
// live slots first derive a bit array of the free ones (markFree).
//
// Growth moves components with dlrealloc as raw bytes, so no component may hold a
// pointer into itself or into its pool.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "cont/qy_dynArray.h"
#include "misc/qy_fatal.h"
#include "misc/qy_heap.h"

template <class T>
class ComponentPool {
  static_assert(sizeof(T) >= 4, "a free slot keeps its link in its first four bytes");

 public:
  T* data = nullptr;      // capacity slots; null while the pool holds no storage
  uint32_t capacity = 0;
  int32_t freeHead = -1;  // first free slot, -1 = none

  ComponentPool() = default;
  ComponentPool(const ComponentPool& src) { copyFrom(src); }
  ComponentPool& operator=(const ComponentPool&) = delete;
  ~ComponentPool() { clear(); }

  // The copy constructor's work, into a pool that holds no storage yet, so that
  // an owner can construct its pools first and copy them later (side by side).
  void copyFrom(const ComponentPool& src);

  int add(const T& value);
  void release(int index);
  void markFree(DynArray<uint32_t>& bits) const;
  void clear();
  template <class F>
  void reset(uint32_t n, F&& fill);

  T& operator[](int i) { return data[i]; }
  const T& operator[](int i) const { return data[i]; }

 private:
  int32_t link(int i) const {
    int32_t next;
    memcpy(&next, static_cast<const void*>(data + i), 4);
    return next;
  }
  void setLink(int i, int32_t next) { memcpy(static_cast<void*>(data + i), &next, 4); }
  static bool isSet(const DynArray<uint32_t>& bits, uint32_t i) { return bits[int(i >> 5)] >> (i & 31) & 1; }
  void grow();
};

template <class T>
void ComponentPool<T>::markFree(DynArray<uint32_t>& bits) const {
  int words = int((capacity + 31) / 32);
  bits.resize(words);
  bits.zeroFill();
  for (int32_t i = freeHead; i != -1; i = link(i)) bits[i >> 5] |= 1u << (i & 31);
}

// Capacities run 8, 16, 32, ...; the new slots are chained in ascending order.
template <class T>
void ComponentPool<T>::grow() {
  uint32_t c = capacity * 2 < 8 ? 8 : capacity * 2;
  void* np = dlrealloc(data, sizeof(T) * c);
  ASSERT(np);
  data = static_cast<T*>(np);
  for (uint32_t i = capacity; i + 1 < c; i++) setLink(int(i), int32_t(i + 1));
  setLink(int(c - 1), -1);
  freeHead = int32_t(capacity);
  capacity = c;
}

template <class T>
int ComponentPool<T>::add(const T& value) {
  if (freeHead == -1) grow();
  int index = freeHead;
  freeHead = link(index);
  new (data + index) T(value);
  return index;
}

template <class T>
void ComponentPool<T>::release(int index) {
  data[index].~T();
  setLink(index, freeHead);
  freeHead = index;
}

template <class T>
void ComponentPool<T>::clear() {
  if constexpr (!std::is_trivially_destructible_v<T>) {
    DynArray<uint32_t> bits;
    markFree(bits);
    for (uint32_t i = 0; i < capacity; i++)
      if (!isSet(bits, i)) data[i].~T();
  }
  dlfree(data);
  data = nullptr;
  capacity = 0;
  freeHead = -1;
}

// Keeps every live component at its index, drops the free tail and rebuilds the
// free list in ascending order: one allocation, however the source was used.
template <class T>
void ComponentPool<T>::copyFrom(const ComponentPool& src) {
  ASSERT(data==NULL);
  DynArray<uint32_t> bits;
  src.markFree(bits);
  uint32_t n = src.capacity;
  while (n > 0 && isSet(bits, n - 1)) n--;
  data = static_cast<T*>(dlmalloc(sizeof(T) * n));
  ASSERT(data);
  capacity = n;
  if constexpr (std::is_trivially_copyable_v<T>)
    if (n) memcpy(static_cast<void*>(data), src.data, sizeof(T) * n);
  int32_t last = -1;
  for (uint32_t i = 0; i < n; i++) {
    if (isSet(bits, i)) {
      if (last == -1)
        freeHead = int32_t(i);
      else
        setLink(last, int32_t(i));
      last = int32_t(i);
    } else if constexpr (!std::is_trivially_copyable_v<T>) {
      new (data + i) T(src.data[i]);
    }
  }
  if (last != -1) setLink(last, -1);
}

// n default components in slots 0 .. n-1 and no free slot, for loading in
// place: fill(slot) runs on each one right after it is made, while its lines
// are in the cache (a second pass would fetch every slot again). Should fill
// throw, the later slots are still made, so the pool holds n components.
// Default- rather than value-initialised: every field has its own initialiser,
// and value-initialisation would first zero each whole slot.
template <class T>
template <class F>
void ComponentPool<T>::reset(uint32_t n, F&& fill) {
  clear();
  ASSERT(data==NULL);
  data = static_cast<T*>(dlrealloc(nullptr, sizeof(T) * n));
  ASSERT(data);
  capacity = n;
  freeHead = -1;
  uint32_t i = 0;
  try {
    for (; i < n; i++) fill(*new (data + i) T);
  } catch (...) {
    while (++i < n) new (data + i) T;
    throw;
  }
}
