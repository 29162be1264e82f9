// StaticArray: fixed-capacity inline array with a count. The elements are
// trivially copyable, so all N slots exist as long as the array's storage does
// and stay; insertion and removal assign into them element by element. Every
// slot is assigned before the array reads it, so the storage is not written up
// front: making an array of 32 perception events does not write its 1.5 KB.
#pragma once

#include <new>
#include <type_traits>

#include "misc/qy_fatal.h"

template <class T, int N>
class StaticArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "slots live in raw storage, which implicitly holds them");
  alignas(T) unsigned char storage[sizeof(T) * N];

 public:
  static constexpr int MAX_SIZE = N;
  int num = 0;

  StaticArray() {}
  StaticArray(const StaticArray& other) { append(other.num, other.items()); }
  StaticArray& operator=(const StaticArray& other) {
    if (this != &other) setFrom(other.items(), other.num);
    return *this;
  }

  T* items() { return std::launder(reinterpret_cast<T*>(storage)); }
  const T* items() const { return std::launder(reinterpret_cast<const T*>(storage)); }
  T& operator[](int i) { return items()[i]; }
  const T& operator[](int i) const { return items()[i]; }
  int size() const { return num; }
  bool empty() const { return num == 0; }
  T* begin() { return items(); }
  T* end() { return items() + num; }
  const T* begin() const { return items(); }
  const T* end() const { return items() + num; }
  T& back() {
    ASSERT(num>0);
    return items()[num - 1];
  }

  void insert(int at, int n, const T* src = nullptr) {
    ASSERT(n>=0);
    ASSERT(at>=0 && at<=num);
    ASSERT(num+n<=MAX_SIZE);
    T* slots = items();
    for (int i = num - 1; i >= at; i--) slots[i + n] = slots[i];
    num += n;
    for (int i = 0; i < n; i++) slots[at + i] = src ? src[i] : T();
  }
  void append(int n, const T* src = nullptr) { insert(num, n, src); }
  T& push(const T& v) {
    append(1, &v);
    return back();
  }

  void erase(int at, int n) {
    ASSERT(n>=0);
    ASSERT(at>=0 && at<=num);
    ASSERT(at+n<=num);
    T* slots = items();
    for (int i = at; i + n < num; i++) slots[i] = slots[i + n];
    num -= n;
  }
  void eraseAll() { erase(0, num); }
  void clear() { eraseAll(); }

  void resize(int n) {
    ASSERT(n>=0);
    if (n > num)
      append(n - num);
    else
      erase(n, num - n);
  }
  void setFrom(const T* p, int n) {
    eraseAll();
    append(n, p);
  }
};
