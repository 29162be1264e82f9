// The entity store of one world state, and the process-wide entity classes and
// id counter that every state shares.
//
// `_EntityWorld<E>` is the first part of a world state. Its statics are the class
// table (append-only, so a class index means the same in every state and clone
// for the whole run) and the id counter. Per state it keeps one dense row table
// per class and an id map from id to (class, row). Components themselves live in
// the state's pools, which the generated state type owns; the store only knows
// slot indices.
//
// `E` is the builder type. It provides NUM_COMPONENTS, the `World` type that lists
// states, a GameObjId `id`, `componentBits()` (bit i: holds component i) and a
// deep copy constructor that leaves `id` 0.
#pragma once

#include <sparsehash/dense_hash_map>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "cont/qy_dynArray.h"
#include "ecs/qy_componentPool.h"
#include "ecs/qy_entityClass.h"
#include "ecs/qy_entityId.h"
#include "ecs/qy_entityRowTable.h"
#include "misc/qy_fatal.h"

template <class E>
class _EntityWorld {
 public:
  using Class = EntityClassRecord<E::NUM_COMPONENTS>;
  using World = typename E::World;
  using EntityMap = google::dense_hash_map<uint32_t, EntityIndex, IdHash>;
  static constexpr uint32_t MAX_CLASSES = 1024;  // ten bits of EntityIndex

  // Records below numClasses never change; the count is published with release
  // order after the record is complete, so lock-free readers see whole records.
  static inline Class classes[MAX_CLASSES];
  // classes[i].matchMask(), so that finding a builder's class compares one word
  // per class instead of 44 columns.
  static inline uint64_t classMasks[MAX_CLASSES];
  static inline std::atomic<uint32_t> numClasses{0};
  static inline std::atomic<uint32_t> nextEntityId{0};
  static inline std::mutex classesWriteMutex;

  EntityMap entityMap;              // every live entity: id -> (class, row)
  DynArray<EntityRowTable> entities;  // by class index; may be shorter than the class table
  World* world = nullptr;
  DynArray<E*> toAdd;               // owned builders waiting for addScheduled
  DynArray<GameObjId> toRemove;
  std::mutex toAddMutex;            // held by producers appending to toAdd
  std::mutex toRemoveMutex;         // held by producers appending to toRemove
  // Unique over the run to the state's current layout: it changes whenever an id
  // may name another row or a component may move (construction, every spawn and
  // despawn, a rebuilt map), so tables derived from the rows can tell they are stale.
  uint64_t layoutStamp = newLayoutStamp();

  explicit _EntityWorld(World* w) : world(w) { initMap(); }
  _EntityWorld(const _EntityWorld& src);
  _EntityWorld& operator=(const _EntityWorld&) = delete;
  ~_EntityWorld();

  static uint32_t newEntityId();
  // The first of n >= 1 consecutive ids drawn at once; a block that would take
  // 0 or 1 as the counter wraps is dropped and drawn again.
  static uint32_t newEntityIds(uint32_t n);
  static int findClass(const E* e);
  static uint32_t getClass(const E* e);
  static uint32_t addClass(const Class& rec);

  bool hasEntity(GameObjId id) const;
  uint32_t* findEntity(GameObjId id, EntityIndex& index);
  uint32_t* spawnEntity(GameObjId id, EntityIndex& index);
  void despawnEntity(GameObjId id, EntityIndex index);
  void rebuildEntityMap();
  void markLayoutChanged() { layoutStamp = newLayoutStamp(); }

 private:
  static uint64_t newLayoutStamp() {
    static constinit std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
  }
  void initMap() {
    entityMap.set_empty_key(0);
    entityMap.set_deleted_key(1);
  }
  void addTablesUpTo(uint32_t c);
};

// 0 and 1 are the map's empty and deleted keys, so a wrapped counter skips them.
template <class E>
uint32_t _EntityWorld<E>::newEntityId() {
  uint32_t id;
  do id = nextEntityId.fetch_add(1);
  while (id <= 1);
  return id;
}

template <class E>
uint32_t _EntityWorld<E>::newEntityIds(uint32_t n) {
  uint32_t first;
  do first = nextEntityId.fetch_add(n);
  while (first <= 1 || uint64_t(first) + n > (uint64_t(1) << 32));
  return first;
}

// One snapshot of the count: a class appended after it is found by the locked
// rescan of getClass, and the scan over the masks stays a tight loop.
template <class E>
int _EntityWorld<E>::findClass(const E* e) {
  uint64_t bits = e->componentBits();
  uint32_t n = numClasses.load(std::memory_order_acquire);
  for (uint32_t i = 0; i < n; i++)
    if (classMasks[i] == bits) return int(i);
  return -1;
}

// Lock-free scan first: once a class exists, adding its entities never contends.
template <class E>
uint32_t _EntityWorld<E>::getClass(const E* e) {
  int found = findClass(e);
  if (found >= 0) return uint32_t(found);
  std::lock_guard<std::mutex> lock(classesWriteMutex);
  uint32_t n = numClasses.load(std::memory_order_relaxed);
  uint64_t bits = e->componentBits();
  for (uint32_t i = 0; i < n; i++)
    if (classMasks[i] == bits) return i;
  if (n >= MAX_CLASSES) fatal("Too many entity classes (%d)", int(n));
  classes[n].create(e);
  classMasks[n] = classes[n].matchMask();
  numClasses.store(n + 1, std::memory_order_release);
  return n;
}

// Compares whole records, count byte included: saved records may be any bytes.
template <class E>
uint32_t _EntityWorld<E>::addClass(const Class& rec) {
  std::lock_guard<std::mutex> lock(classesWriteMutex);
  uint32_t n = numClasses.load(std::memory_order_relaxed);
  for (uint32_t i = 0; i < n; i++)
    if (classes[i] == rec) return i;
  if (n >= MAX_CLASSES) fatal("Too many entity classes (%d)", int(n));
  classes[n] = rec;
  classMasks[n] = rec.matchMask();
  numClasses.store(n + 1, std::memory_order_release);
  return n;
}

// Pending builders are copied, not shared: each state owns and deletes its own,
// so draining the queue of both a state and its clone frees nothing twice.
template <class E>
_EntityWorld<E>::_EntityWorld(const _EntityWorld& src)
    : entityMap(src.entityMap), entities(src.entities), world(src.world), toRemove(src.toRemove) {
  toAdd.reserve(src.toAdd.num);
  for (E* b : src.toAdd) {
    E* copy = nullptr;
    if (b) {
      copy = new E(*b);
      copy->id = b->id;
    }
    toAdd.push(copy);
  }
}

template <class E>
_EntityWorld<E>::~_EntityWorld() {
  for (E* b : toAdd) delete b;
}

template <class E>
bool _EntityWorld<E>::hasEntity(GameObjId id) const {
  return id > 1 && entityMap.find(id) != entityMap.end();
}

template <class E>
uint32_t* _EntityWorld<E>::findEntity(GameObjId id, EntityIndex& index) {
  if (id <= 1) return nullptr;
  auto it = entityMap.find(id);
  if (it == entityMap.end()) return nullptr;
  index = it->second;
  return entities[int(index.c)].row(int(index.row));
}

// Tables appear on demand, all missing ones at once, each with its class's row size.
template <class E>
void _EntityWorld<E>::addTablesUpTo(uint32_t c) {
  int old = entities.num;
  entities.resize(int(numClasses.load(std::memory_order_acquire)));
  EntityIndex index(c, 0);
  ASSERT(index.c<entities.size());
  for (int t = old; t < entities.num; t++) entities[t].init(4 * (1 + classes[t].count()));
}

template <class E>
uint32_t* _EntityWorld<E>::spawnEntity(GameObjId id, EntityIndex& index) {
  ASSERT(id>1);
  if (index.c >= uint32_t(entities.num)) addTablesUpTo(index.c);
  EntityRowTable& table = entities[int(index.c)];
  int r = table.add(8);
  markLayoutChanged();
  index = EntityIndex(index.c, uint32_t(r));
  entityMap[id] = index;
  uint32_t* row = table.row(r);
  row[0] = id;
  return row;
}

// The last row of the class moves into the gap and its id is pointed there.
template <class E>
void _EntityWorld<E>::despawnEntity(GameObjId id, EntityIndex index) {
  markLayoutChanged();
  uint32_t moved = entities[int(index.c)].remove(int(index.row));
  if (moved) entityMap[moved] = index;
  entityMap.erase(id);
}

template <class E>
void _EntityWorld<E>::rebuildEntityMap() {
  markLayoutChanged();
  entityMap.clear();
  size_t rows = 0;
  for (int c = 0; c < entities.num; c++) rows += size_t(entities[c].num);
  entityMap.resize(rows);  // sized once instead of growing through every doubling
  for (int c = 0; c < entities.num; c++)
    for (int r = 0; r < entities[c].num; r++) entityMap[entities[c].row(r)[0]] = EntityIndex(uint32_t(c), uint32_t(r));
}
