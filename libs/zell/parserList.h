// ParserList<T>: the compiler's list, one word wide, cells in the pool.
//
// 0 is the empty list. Up to three elements are a chain of cells {element,
// older cell}, newest first, and the word is the newest cell's address with the
// count in its two low bits: short lists, by far the most common (parameters,
// arguments, small blocks), cost one small cell per element and no header. The
// fourth append replaces the word by a header {the chain of the first three,
// first chunk, count in the last chunk} (two low bits 0); further elements go
// to chunks of four. Iteration is in insertion order.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <type_traits>

#include "misc/qy_fatal.h"
#include "zell/pool.h"

template <class T>
class ParserList {
  static_assert(std::is_trivially_copyable_v<T>, "pool memory is never destructed");

 public:
  static constexpr int CHUNK_SIZE = 4;

  struct Cell {
    T element;
    Cell* older;
  };
  struct Chunk {
    T elements[CHUNK_SIZE];
    Chunk* next;
  };
  struct Header {
    Cell* chain;        // the first three elements, newest first
    Chunk* first;       // never null once a header exists
    int32_t lastCount;  // 1..4 elements in the last chunk
  };

  class iterator {
   public:
    T& operator*() const { return pos < numCells ? cells[pos]->element : chunk->elements[inChunk]; }
    T* operator->() const { return &**this; }
    iterator& operator++() {
      if (pos < numCells) {
        pos++;
      } else {
        inChunk++;
        if (inChunk >= (chunk->next ? CHUNK_SIZE : lastCount)) {
          chunk = chunk->next;
          inChunk = 0;
        }
      }
      return *this;
    }
    bool operator==(const iterator& o) const { return pos == o.pos && chunk == o.chunk && inChunk == o.inChunk; }
    bool operator!=(const iterator& o) const { return !(*this == o); }

   private:
    friend class ParserList;
    Cell* cells[3] = {};  // oldest first
    int numCells = 0;
    int pos = 0;
    Chunk* chunk = nullptr;
    int inChunk = 0;
    int lastCount = 0;
  };

  uintptr_t word = 0;

  bool empty() const { return word == 0; }
  int count() const {
    if (!word) return 0;
    if (tag()) return tag();
    int n = 3 + header()->lastCount;
    for (Chunk* c = header()->first; c->next; c = c->next) n += CHUNK_SIZE;
    return n;
  }

  void append(ZellPool& pool, const T& x) {
    if (!word || tag() == 1 || tag() == 2) {
      Cell* c = pool.make<Cell>();
      c->element = x;
      c->older = newest();
      word = reinterpret_cast<uintptr_t>(c) | uintptr_t(tag() + 1);
      return;
    }
    if (tag() == 3) {
      Header* h = pool.make<Header>();
      h->chain = newest();
      word = reinterpret_cast<uintptr_t>(h);
    }
    appendToChunk(pool, x);
  }

  // Throws std::out_of_range for an index outside the list.
  T& at(int index) const {
    if (index < 0 || index >= count()) throw std::out_of_range("out of bounds index in ParserList");
    iterator it = begin();
    for (int i = 0; i < index; i++) ++it;
    return *it;
  }

  iterator begin() const {
    iterator it;
    if (!word) return it;
    Cell* c = tag() ? newest() : header()->chain;
    int n = tag() ? tag() : 3;
    for (int i = n - 1; i >= 0; i--, c = c->older) {
      if (!c) ASSERT(false);
      it.cells[i] = c;
    }
    it.numCells = n;
    if (!tag()) {
      it.chunk = header()->first;
      it.lastCount = header()->lastCount;
      if (!it.chunk || it.lastCount <= 0) ASSERT(false);
    }
    return it;
  }
  iterator end() const {
    iterator it;
    if (word) it.pos = it.numCells = tag() ? tag() : 3;
    return it;
  }

 private:
  int tag() const { return int(word & 3); }
  Cell* newest() const { return word ? reinterpret_cast<Cell*>(word & ~uintptr_t(3)) : nullptr; }
  Header* header() const { return reinterpret_cast<Header*>(word); }

  void appendToChunk(ZellPool& pool, const T& x) {
    Header* h = header();
    Chunk* last = h->first;
    while (last && last->next) last = last->next;
    if (!last || h->lastCount == CHUNK_SIZE) {
      Chunk* c = pool.make<Chunk>();
      (last ? last->next : h->first) = c;
      last = c;
      h->lastCount = 0;
    }
    last->elements[h->lastCount++] = x;
  }
};
