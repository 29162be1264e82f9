// String: the owned text type, one pointer wide, null when empty.
//
// The block is {int32 length, characters, terminating zero} on the shared heap.
// Copies never share blocks. Replacing a text copies the source before freeing
// the old block, so assigning a string (or a tail of its own text) to itself works.
#pragma once

#include <cstdint>

#include "misc/qy_utils.h"

class String {
 public:
  String() = default;
  String(const String& other) { set(other.ptr(), other.len()); }
  String(String&& other) noexcept : block(other.block) { other.block = nullptr; }
  String(const char* s) { set(s, s ? int(strlen(s)) : 0); }
  String(const char* s, int len) { set(s, len); }
  template <int N>
  String(const TempString<N>& t) : String(t.buf) {}
  ~String() { release(); }

  String& operator=(const String& other) {
    set(other.ptr(), other.len());
    return *this;
  }
  String& operator=(String&& other) noexcept {
    if (this != &other) {
      release();
      block = other.block;
      other.block = nullptr;
    }
    return *this;
  }
  String& operator=(const char* s) {
    set(s, s ? int(strlen(s)) : 0);
    return *this;
  }
  template <int N>
  String& operator=(const TempString<N>& t) {
    return *this = t.buf;
  }

  // First len bytes of s; len <= 0 gives an empty string.
  void set(const char* s, int len);

  const char* ptr() const { return block ? block + 4 : ""; }
  operator const char*() const { return ptr(); }
  int len() const {
    int32_t l = 0;
    if (block) memcpy(&l, block, 4);
    return l;
  }
  bool empty() const { return len() == 0; }

  bool operator==(const String& other) const {
    int l = len();
    return l == other.len() && memcmp(ptr(), other.ptr(), size_t(l)) == 0;
  }
  bool operator!=(const String& other) const { return !(*this == other); }

  // Removes l characters at `at` in place; the block is kept.
  void erase(int at, int l);

  // For readers that fill the characters themselves: a zeroed text of len bytes.
  char* allocZeroed(int len);

 private:
  char* block = nullptr;

  void release();
};
