// StaticArray: fixed-capacity inline array with a count. All N slots stay
// constructed; insertion and removal assign into them element by element.
#pragma once

#include "misc/qy_fatal.h"

template <class T, int N>
class StaticArray {
 public:
  static constexpr int MAX_SIZE = N;
  T items[N] = {};
  int num = 0;

  StaticArray() = default;
  StaticArray(const StaticArray& other) { append(other.num, other.items); }
  StaticArray& operator=(const StaticArray& other) {
    if (this != &other) setFrom(other.items, other.num);
    return *this;
  }

  T& operator[](int i) { return items[i]; }
  const T& operator[](int i) const { return items[i]; }
  int size() const { return num; }
  bool empty() const { return num == 0; }
  T* begin() { return items; }
  T* end() { return items + num; }
  const T* begin() const { return items; }
  const T* end() const { return items + num; }
  T& back() {
    ASSERT(num>0);
    return items[num - 1];
  }

  void insert(int at, int n, const T* src = nullptr) {
    ASSERT(n>=0);
    ASSERT(at>=0 && at<=num);
    ASSERT(num+n<=MAX_SIZE);
    for (int i = num - 1; i >= at; i--) items[i + n] = items[i];
    num += n;
    for (int i = 0; i < n; i++) items[at + i] = src ? src[i] : T();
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
    for (int i = at; i + n < num; i++) items[i] = items[i + n];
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
