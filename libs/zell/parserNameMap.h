// ParserNameMap<V, N>: hash map from name slices to values, in pool chunks of N
// slots (N = 32 for the global and scope maps, 8 for the small maps).
//
// The buckets are numbered across the chunks (bucket b is local index b mod N of
// chunk b / N) and every entry lives in the chunk of its home bucket, so a lookup
// touches one chunk and, through the bucket's mask (bit i: slot i holds an entry
// of this bucket), only the slots of one bucket. An entry takes its bucket's own
// slot when free, else the lowest free slot of the chunk. When the home chunk is
// full the map grows by whole chunks until every entry and the new key fit in
// their new home chunks, and rehashes in place. Hash: MurmurHash3 x86_32, seed 42.
#pragma once

#include <cstdint>
#include <type_traits>

#include "misc/qy_fatal.h"
#include "zell/nameSlice.h"
#include "zell/pool.h"

uint32_t zell_name_hash(const char* chars, int32_t length);

template <class V, int N>
class ParserNameMap {
  static_assert(N == 8 || N == 32);
  static_assert(std::is_trivially_copyable_v<V>, "pool memory is never destructed");

 public:
  using Mask = std::conditional_t<N == 8, uint8_t, uint32_t>;

  struct Slot {
    const char* chars;
    int32_t length;
    V value;
  };
  struct Chunk {
    Slot slots[N];
    Mask buckets[N];
    Chunk* next;
    Mask occupied;
    Mask scratch;  // placement counts while growing, pending entries while rehashing
  };
  // A found or inserted entry; no chunk = not found.
  struct Ref {
    Chunk* chunk = nullptr;
    int slot = 0;
    explicit operator bool() const { return chunk != nullptr; }
    NameSlice name() const { return {chunk->slots[slot].chars, chunk->slots[slot].length}; }
    V& value() const { return chunk->slots[slot].value; }
  };
  struct InsertResult {
    Ref ref;
    bool inserted;  // false: the name was present and its value is unchanged
  };

  class iterator {
   public:
    Ref operator*() const { return {chunk, slot}; }
    iterator& operator++() {
      slot++;
      skipFree();
      return *this;
    }
    bool operator==(const iterator& o) const { return chunk == o.chunk && slot == o.slot; }
    bool operator!=(const iterator& o) const { return !(*this == o); }

   private:
    friend class ParserNameMap;
    void skipFree() {
      while (chunk) {
        while (slot < N && !(chunk->occupied & bit(slot))) slot++;
        if (slot < N) return;
        chunk = chunk->next;
        slot = 0;
      }
    }
    Chunk* chunk = nullptr;
    int slot = 0;
  };

  Mask fullMask = Mask(~Mask(0));
  Chunk* first = nullptr;
  int32_t count = 0;
  int32_t bucketCount = 0;  // N x number of chunks
  ZellPool* owner = nullptr;
  // Every chunk by index, so a lookup goes straight to its one chunk; a pool
  // array, replaced by one twice as large when full.
  Chunk** chunks = nullptr;
  int32_t chunkCap = 0;

  explicit ParserNameMap(ZellPool* pool) : owner(pool) {}

  Ref find(NameSlice name) const { return find(name, zell_name_hash(name.chars, name.length)); }

  InsertResult insert(NameSlice name, const V& value) {
    uint32_t h = zell_name_hash(name.chars, name.length);
    if (Ref r = find(name, h)) return {r, false};
    if (!first) addChunk();
    if (homeChunk(h)->occupied == fullMask) grow(h);
    Chunk* c = homeChunk(h);
    int s = freeSlot(c, localBucket(h));
    c->slots[s] = Slot{name.chars, name.length, value};
    c->occupied |= bit(s);
    c->buckets[localBucket(h)] |= bit(s);
    count++;
    return {{c, s}, true};
  }

  iterator begin() const {
    iterator it;
    it.chunk = first;
    it.skipFree();
    return it;
  }
  iterator end() const { return iterator(); }

 private:
  static Mask bit(int i) { return Mask(Mask(1) << i); }
  uint32_t home(uint32_t hash) const { return hash % uint32_t(bucketCount); }
  int localBucket(uint32_t hash) const { return int(home(hash) % N); }
  Chunk* homeChunk(uint32_t hash) const { return chunkAt(int(home(hash) / N)); }
  static uint32_t hashOf(const Slot& s) { return zell_name_hash(s.chars, s.length); }

  Chunk* chunkAt(int index) const {
    if (index < 0 || index >= bucketCount / N) ASSERT(false);
    return chunks[index];
  }

  Ref find(NameSlice name, uint32_t h) const {
    if (!first) return {};
    Chunk* c = homeChunk(h);
    Mask m = c->buckets[localBucket(h)];
    for (int s = 0; m; s++, m = Mask(m >> 1)) {
      if (!(m & 1)) continue;
      const Slot& slot = c->slots[s];
      if (NameSlice{slot.chars, slot.length} == name) return {c, s};
    }
    return {};
  }

  // The bucket's own slot when free, else the lowest free slot; the chunk has one.
  int freeSlot(const Chunk* c, int local) const {
    if (!(c->occupied & bit(local))) return local;
    Mask free = Mask(~c->occupied & fullMask);
    ASSERT(free);
    return __builtin_ctz(free);
  }

  void addChunk() {
    int n = bucketCount / N;
    if (n == chunkCap) {
      int cap = chunkCap ? 2 * chunkCap : 4;
      auto** grown = static_cast<Chunk**>(owner->alloc(sizeof(Chunk*) * size_t(cap), alignof(Chunk*)));
      for (int i = 0; i < n; i++) grown[i] = chunks[i];
      chunks = grown;
      chunkCap = cap;
    }
    Chunk* c = owner->make<Chunk>();
    (n ? chunks[n - 1]->next : first) = c;
    chunks[n] = c;
    bucketCount += N;
  }

  void grow(uint32_t newKeyHash) {
    do addChunk();
    while (!fitsAfterRehash(newKeyHash));
    rehash();
  }

  // Counts the placements per chunk in `scratch`, one more set bit per entry.
  bool fitsAfterRehash(uint32_t newKeyHash) {
    for (Chunk* c = first; c; c = c->next) c->scratch = 0;
    for (Chunk* c = first; c; c = c->next) {
      for (int s = 0; s < N; s++) {
        if (!(c->occupied & bit(s))) continue;
        Chunk* h = homeChunk(hashOf(c->slots[s]));
        if (h->scratch == fullMask) return false;
        h->scratch = Mask((h->scratch << 1) | 1);
      }
    }
    return homeChunk(newKeyHash)->scratch != fullMask;
  }

  void rehash() {
    for (Chunk* c = first; c; c = c->next) {
      c->scratch = c->occupied;
      c->occupied = 0;
      for (Mask& b : c->buckets) b = 0;
    }
    for (Chunk* c = first; c; c = c->next)
      for (int s = 0; s < N; s++)
        while (c->scratch & bit(s)) placePending(c, s);
  }

  // Places the pending entry at (c, s). When its new slot holds another pending
  // entry the two swap, and the one brought back waits at (c, s) for the next call.
  void placePending(Chunk* c, int s) {
    Slot& e = c->slots[s];
    uint32_t h = hashOf(e);
    Chunk* target = homeChunk(h);
    int local = localBucket(h);
    int t = freeSlot(target, local);
    target->occupied |= bit(t);
    target->buckets[local] |= bit(t);
    if (target == c && t == s) {
      c->scratch &= Mask(~bit(s));
    } else if (!(target->scratch & bit(t))) {
      target->slots[t] = e;
      c->scratch &= Mask(~bit(s));
    } else {
      Slot other = target->slots[t];
      target->slots[t] = e;
      target->scratch &= Mask(~bit(t));
      e = other;
    }
  }
};
