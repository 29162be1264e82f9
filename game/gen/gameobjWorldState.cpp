#include "gen/gameobjWorldState.h"

#include "mtask/parallelChunks.h"
#include "squirrel/sqbind_guard.h"

GameObjWorldState::GameObjWorldState(GameObjWorld* w) : _EntityWorld<GameObj>(w) {}

GameObjWorldState::GameObjWorldState(const GameObjWorldState& src)
    : _EntityWorld<GameObj>(src), collisionPairs(src.collisionPairs), earthsea(src.earthsea), stateInfo(src.stateInfo) {
  copyPools(src);
}

void GameObjWorldState::copyPool(const GameObjWorldState& src, int component) {
  switch (component) {
#define QY_COPY_ONE_C(N, ...)      \
  case component_index::N:         \
    pool##N.copyFrom(src.pool##N); \
    break;
    QY_GAMEOBJ_COMPONENTS(QY_COPY_ONE_C, QY_NOTHING_F, QY_NOTHING_E)
    default:
      ASSERT(false);
  }
}

// Pools whose components copy apart from everything else go to the task
// system, one task each; the rest (counted records, script values, models)
// are copied in component order by the first task, so those shared counts and
// the script VM are never touched from two threads. No copy depends on
// another, so the result is the same however the tasks are spread.
void GameObjWorldState::copyPools(const GameObjWorldState& src) {
  int local[NUM_GAMEOBJ_COMPONENTS];
  int count = 0;
#define QY_LIST_LOCAL_C(N, ...) \
  if (kLocalCopy##N && src.pool##N.capacity) local[count++] = component_index::N;
  QY_GAMEOBJ_COMPONENTS(QY_LIST_LOCAL_C, QY_NOTHING_F, QY_NOTHING_E)
  run_parallel_chunks("clone pools", count + 1, [&](int k) {
    if (k > 0) {
      copyPool(src, local[k - 1]);
      return;
    }
#define QY_COPY_SHARED_C(N, ...) \
  if (!kLocalCopy##N) pool##N.copyFrom(src.pool##N);
    QY_GAMEOBJ_COMPONENTS(QY_COPY_SHARED_C, QY_NOTHING_F, QY_NOTHING_E)
  });
}

// The pools then clear in reverse order as members, the entity store last.
// Components handed to scripts are detached whenever rows may move: on every
// add (the pools grow), every remove (rows are swapped out) and with the state.
GameObjWorldState::~GameObjWorldState() {
  sqbind::detach_instances(this);
  sqbind::detach_instances(scriptHandleKey());
  if (world) world->removeState(this);
}

GameObj_Stored GameObjWorldState::add(GameObj* e) {
  ASSERT(e);
  sqbind::detach_instances(this);
  if (e->id == 0) e->newId();
  ASSERT(!hasEntity(e->id));
  EntityIndex index(getClass(e), 0);
  uint32_t* row = spawnEntity(e->id, index);
  int k = 1;
#define QY_ADD_C(N, ...) \
  if (e->comp##N) row[k++] = uint32_t(pool##N.add(*e->comp##N));
  QY_GAMEOBJ_COMPONENTS(QY_ADD_C, QY_NOTHING_F, QY_NOTHING_E)
  return GameObj_Stored{row, this, int(index.c)};
}

void GameObjWorldState::remove(GameObjId id) {
  EntityIndex index;
  uint32_t* row = findEntity(id, index);
  if (!row) return;
  sqbind::detach_instances(this);
  const GameObjClass& cls = classes[index.c];
  int k = 1;
#define QY_RELEASE_POOL_C(N, ...) \
  if (cls.has(N::INDEX)) pool##N.release(int(row[k++]));
  QY_GAMEOBJ_COMPONENTS(QY_RELEASE_POOL_C, QY_NOTHING_F, QY_NOTHING_E)
  despawnEntity(id, index);
}

// The queue is re-read after every entry; its storage is kept for the next step.
void GameObjWorldState::addScheduled() {
  for (int i = 0; i < toAdd.num; i++) {
    add(toAdd[i]);
    delete toAdd[i];
  }
  toAdd.eraseAll();
}

GameObjId GameObjWorldState::addLater(GameObj* e) {
  if (!e) return GameObjId();
  auto* copy = new GameObj(*e);
  copy->id = e->id == 0 ? e->newId() : e->id;
  e->id = GameObjId();
  std::lock_guard<std::mutex> lock(toAddMutex);
  toAdd.push(copy);
  return copy->id;
}

void GameObjWorldState::removeScheduled() {
  for (int i = 0; i < toRemove.num; i++) remove(toRemove[i]);
  toRemove.eraseAll();
}

void GameObjWorldState::removeLater(GameObjId id) {
  if (id == 0) return;
  std::lock_guard<std::mutex> lock(toRemoveMutex);
  toRemove.push(id);
}

bool GameObjWorldState::isRemoved(GameObjId id) const { return toRemove.indexOf(id) >= 0; }

GameObj_Stored GameObjWorldState::getGameObj(unsigned id) {
  EntityIndex index;
  uint32_t* row = findEntity(id, index);
  return GameObj_Stored{row, this, int(index.c)};
}

GameObj_Stored* GameObjWorldState::getEntityByIndexS(int c, int row) {
  if (c < 0 || c >= entities.num || row < 0 || row >= entities[c].num) return nullptr;
  return new GameObj_Stored{entities[c].row(row), this, c};
}

#define QY_STORED_DEF_C(N, ...) \
  N* GameObj_Stored::get##N() const { return get<N>(); }
QY_GAMEOBJ_COMPONENTS(QY_STORED_DEF_C, QY_NOTHING_F, QY_NOTHING_E)

bool GameObj_Stored::isRemoved() const {
  return !row || state->isRemoved(GameObjId(row[0]));
}
