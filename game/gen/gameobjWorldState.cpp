#include "gen/gameobjWorldState.h"

#include "squirrel/sqbind_guard.h"

GameObjWorldState::GameObjWorldState(GameObjWorld* w) : _EntityWorld<GameObj>(w) {}

#define QY_COPY_POOL_C(N, ...) , pool##N(src.pool##N)
GameObjWorldState::GameObjWorldState(const GameObjWorldState& src)
    : _EntityWorld<GameObj>(src),
      collisionPairs(src.collisionPairs),
      earthsea(src.earthsea),
      stateInfo(src.stateInfo) QY_GAMEOBJ_COMPONENTS(QY_COPY_POOL_C, QY_NOTHING_F, QY_NOTHING_E) {}

// The pools then clear in reverse order as members, the entity store last.
// Components handed to scripts are detached whenever rows may move: on every
// add (the pools grow), every remove (rows are swapped out) and with the state.
GameObjWorldState::~GameObjWorldState() {
  sqbind::detach_instances(this);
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
