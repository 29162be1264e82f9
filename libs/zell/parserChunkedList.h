// ParserChunkedList<T>: an append-only list of records copied in by value, in
// pool chunks of 32. Unlike ParserList it keeps its last chunk at hand, so long
// lists (the modules of a compilation) append in constant time.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <type_traits>

#include "zell/pool.h"

template <class T>
class ParserChunkedList {
  static_assert(std::is_trivially_copyable_v<T>, "pool memory is never destructed");

 public:
  static constexpr int CHUNK_SIZE = 32;

  struct Chunk {
    T elements[CHUNK_SIZE];
    Chunk* next;
  };

  class iterator {
   public:
    T& operator*() const { return chunk->elements[inChunk]; }
    T* operator->() const { return &chunk->elements[inChunk]; }
    iterator& operator++() {
      if (++inChunk == CHUNK_SIZE) {
        chunk = chunk->next;
        inChunk = 0;
      }
      return *this;
    }
    bool operator==(const iterator& o) const { return chunk == o.chunk && inChunk == o.inChunk; }
    bool operator!=(const iterator& o) const { return !(*this == o); }

   private:
    friend class ParserChunkedList;
    Chunk* chunk = nullptr;
    int inChunk = 0;
  };

  Chunk* first = nullptr;
  Chunk* last = nullptr;
  int32_t lastCount = 0;  // elements in the last chunk
  int32_t total = 0;
  ZellPool* owner = nullptr;

  explicit ParserChunkedList(ZellPool* pool) : owner(pool) {}

  int count() const { return total; }

  // The stored copy.
  T& append(const T& x) {
    if (!last || lastCount == CHUNK_SIZE) {
      Chunk* c = owner->make<Chunk>();
      (last ? last->next : first) = c;
      last = c;
      lastCount = 0;
    }
    total++;
    T& slot = last->elements[lastCount++];
    slot = x;
    return slot;
  }

  // Throws std::out_of_range for an index outside the list.
  T& at(int index) const {
    if (index < 0 || index >= total) throw std::out_of_range("out of bounds index in ParserChunkedList");
    Chunk* c = first;
    for (int i = index / CHUNK_SIZE; i > 0; i--) c = c->next;
    return c->elements[index % CHUNK_SIZE];
  }

  iterator begin() const {
    iterator it;
    if (total) it.chunk = first;
    return it;
  }
  // One past the last element: the next slot of the last chunk, or the start
  // of the chunk that would follow a full one.
  iterator end() const {
    iterator it;
    if (total && lastCount < CHUNK_SIZE) {
      it.chunk = last;
      it.inChunk = lastCount;
    }
    return it;
  }
};
