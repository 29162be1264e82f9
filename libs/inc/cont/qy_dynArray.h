// DynArray: the system's growable array, three words {data, num, cap}.
//
// Storage is one block on the shared heap; elements are relocated as raw bytes
// (memmove on insert and erase, dlrealloc on growth), so an element must never
// hold its own address. An all-zero DynArray is a valid empty array, which lets
// arrays live in zero-filled storage before any constructor runs. Every
// precondition is a fatal assertion; nothing here throws.
#pragma once

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "cont/qy_genSlice.h"
#include "misc/qy_fatal.h"
#include "misc/qy_heap.h"

struct DefaultAllocator {
  static void* realloc(void* p, size_t bytes) { return dlrealloc(p, bytes); }
  static void free(void* p) { dlfree(p); }
};

template <class T, class A = DefaultAllocator>
class DynArray {
 public:
  T* data = nullptr;
  int num = 0;  // 0 <= num <= cap; slots [num, cap) are raw memory
  int cap = 0;  // data is null exactly when cap is 0

  DynArray() = default;
  DynArray(const DynArray& other) {
    reserve(other.num);
    append(other.num, other.data);
  }
  ~DynArray() { clear(); }

  // Self-assignment is the caller's to avoid: the source must not lie in our own storage.
  DynArray& operator=(const DynArray& other) {
    setFrom(other.data, other.num);
    return *this;
  }
  void setFrom(const GenSlice<T>& s) { setFrom(s.data, s.num); }
  void setFrom(const T* p, int n) {
    eraseAll();
    reserve(n);
    append(n, p);
  }

  operator GenSlice<T>() const { return GenSlice<T>(data, num); }

  T& operator[](int i) { return data[i]; }
  const T& operator[](int i) const { return data[i]; }
  T& back() {
    ASSERT(num>0);
    return data[num - 1];
  }
  const T& back() const {
    ASSERT(num>0);
    return data[num - 1];
  }
  int size() const { return num; }
  bool empty() const { return num == 0; }
  T* begin() { return data; }
  T* end() { return data + num; }
  const T* begin() const { return data; }
  const T* end() const { return data + num; }

  int indexOf(const T& v, int from = 0) const {
    for (int i = from; i < num; i++)
      if (data[i] == v) return i;
    return -1;
  }

  // Context-first callback, as the engine's comparers are written.
  void sort(int (*compare)(void* ctx, const void* a, const void* b), void* ctx) {
    struct Thunk {
      int (*compare)(void*, const void*, const void*);
      void* ctx;
      static int call(const void* a, const void* b, void* t) {
        auto* self = static_cast<Thunk*>(t);
        return self->compare(self->ctx, a, b);
      }
    } thunk{compare, ctx};
    if (num > 1) qsort_r(data, size_t(num), sizeof(T), &Thunk::call, &thunk);
  }

  // Exchanges the storage of two arrays; nothing is copied.
  void swapWith(DynArray& other) {
    T* d = data;
    data = other.data;
    other.data = d;
    int n = num, c = cap;
    num = other.num;
    cap = other.cap;
    other.num = n;
    other.cap = c;
  }

  void zeroFill() {
    if (num) memset(static_cast<void*>(data), 0, sizeof(T) * size_t(num));
  }

  void reserve(int n) {
    ASSERT(n>=0);
    if (n <= cap) return;
    void* np = A::realloc(data, sizeof(T) * size_t(n));
    ASSERT(np);
    data = static_cast<T*>(np);
    cap = n;
  }

  // Room for n more elements: doubling with a floor of `step`; when that is still
  // short, exactly need + step. Single pushes give 8, 16, 32, ...
  void reserveMore(int n, int step) {
    long need = long(num) + n;
    if (need <= cap) return;
    long grown = 2L * cap < step ? step : 2L * cap;
    if (grown < need) grown = need + step;
    ASSERT(grown<=0x7fffffff);
    reserve(int(grown));
  }

  void insert(int at, int n, const T* src = nullptr) {
    ASSERT(n>=0);
    ASSERT(at>=0 && at<=num);
    reserveMore(n, 8);
    if (at < num) memmove(static_cast<void*>(data + at + n), data + at, sizeof(T) * size_t(num - at));
    num += n;
    for (int i = 0; i < n; i++) {
      if (src)
        new (data + at + i) T(src[i]);
      else
        new (data + at + i) T();
    }
  }
  void append(int n, const T* src = nullptr) { insert(num, n, src); }
  T& push(const T& v) {
    insert(num, 1, &v);
    return data[num - 1];
  }
  T& push() {
    insert(num, 1);
    return data[num - 1];
  }

  void erase(int at, int n) {
    ASSERT(n>=0);
    ASSERT(at>=0 && at<=num);
    ASSERT(at+n<=num);
    destroy(at, n);
    int tail = num - at - n;
    if (tail > 0) memmove(static_cast<void*>(data + at), data + at + n, sizeof(T) * size_t(tail));
    num -= n;
  }

  // Fills the gap from the end; order is not kept.
  void eraseFast(int at, int n) {
    ASSERT(n>=0);
    ASSERT(at>=0 && at<=num);
    ASSERT(at+n<=num);
    destroy(at, n);
    int k = n < num - at - n ? n : num - at - n;
    if (k > 0) memcpy(static_cast<void*>(data + at), data + num - k, sizeof(T) * size_t(k));
    num -= n;
  }

  void eraseAll() { erase(0, num); }
  void clear() {
    eraseAll();
    if (data) A::free(data);
    data = nullptr;
    cap = 0;
  }

  void resize(int n) {
    ASSERT(n>=0);
    if (n > num) {
      reserve(n);
      append(n - num);
    } else {
      erase(n, num - n);
    }
  }

 private:
  void destroy(int at, int n) {
    if constexpr (!std::is_trivially_destructible_v<T>)
      for (int i = 0; i < n; i++) data[at + i].~T();
  }
};
