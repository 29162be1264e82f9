// The entity class record: which component types an entity has, and where each
// one's slot index sits in the entity's row.
//
// Byte 0 is the component count n; byte 1 + i is the column of component i
// (1 .. n, in component-index order) or 0 when the class lacks it. The record is
// therefore a pure function of the set of component types, so two builders with
// the same types share a class, and one byte answers every presence test.
#pragma once

#include <cstdint>
#include <cstring>

#include "misc/qy_fatal.h"

static constexpr int MAX_COMPONENTS_PER_ENTITY = 255;  // a column is one byte

// `E` is a builder: `componentBits()` gives bit i set when it holds component i.
template <int N>
struct EntityClassRecord {
  static_assert(N <= 63, "component presence is a 64-bit mask with a spare bit");
  uint8_t bytes[N + 1];

  int count() const { return bytes[0]; }
  int column(int component) const { return bytes[1 + component]; }
  bool has(int component) const { return bytes[1 + component] != 0; }
  // The set of components; bit 63 marks a record no builder can produce (columns
  // out of order, a wrong count), which therefore never matches one.
  uint64_t matchMask() const {
    EntityClassRecord canonical;
    canonical.createFromBits(mask());
    return canonical == *this ? mask() : mask() | uint64_t(1) << 63;
  }
  uint64_t mask() const {
    uint64_t m = 0;
    for (int c = 0; c < N; c++) m |= uint64_t(bytes[1 + c] != 0) << c;
    return m;
  }

  template <class E>
  void create(const E* e) {
    createFromBits(e->componentBits());
  }
  void createFromBits(uint64_t bits) {
    int i = 1;
    for (int c = 0; c < N; c++) bytes[1 + c] = (bits >> c & 1) ? uint8_t(i++) : 0;
    bytes[0] = uint8_t(i - 1);
    ASSERT(i-1<=MAX_COMPONENTS_PER_ENTITY);
  }

  // Byte 0 follows from the columns and is not compared.
  template <class E>
  bool matches(const E* e) const {
    uint64_t bits = e->componentBits();
    int k = 1;
    for (int c = 0; c < N; c++) {
      if (bits >> c & 1) {
        if (bytes[1 + c] != k++) return false;
      } else if (bytes[1 + c] != 0) {
        return false;
      }
    }
    return true;
  }

  bool operator==(const EntityClassRecord& o) const { return memcmp(bytes, o.bytes, N + 1) == 0; }
};
