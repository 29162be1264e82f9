// Non-owning view of a run of elements; shares its first two fields with DynArray.
#pragma once

template <class T>
struct GenSlice {
  T* data = nullptr;
  int num = 0;

  GenSlice() = default;
  GenSlice(T* p, int n) : data(p), num(n) {}
  T& operator[](int i) const { return data[i]; }
  int size() const { return num; }
  T* begin() const { return data; }
  T* end() const { return data + num; }
};
