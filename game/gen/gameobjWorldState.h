// One snapshot of the game-object world: the entity store, the state's singletons
// and the 44 component pools, in component-index order. A `GameObj_Stored` handle
// names one entity's row in one state; a `GameObjWorld` lists the live states of
// one game world.
#pragma once

#include "cont/qy_dynArray.h"
#include "ecs/qy_componentPool.h"
#include "ecs/qy_ecsRuntime.h"
#include "gen/collisionPairs.h"
#include "gen/earthsea.h"
#include "gen/gameobjBuilder.h"
#include "gen/stateInfo.h"

class GameObjWorldState;

// Valid only while its class's row table in its state is unchanged: adding an
// entity of the class may move the table, removing one may move another row here.
struct GameObj_Stored {
  uint32_t* row = nullptr;  // word 0 the id, then one slot per component; null = no entity
  GameObjWorldState* state = nullptr;
  int entityClass = 0;

  template <class T>
  T* get() const;
#define QY_STORED_GET_C(N, ...) N* get##N() const;
  QY_GAMEOBJ_COMPONENTS(QY_STORED_GET_C, QY_NOTHING_F, QY_NOTHING_E)

  GameObjId getId() const { return row ? GameObjId(row[0]) : GameObjId(); }
  GameObjWorldState* getState() const { return state; }
  bool isRemoved() const;
};

class GameObjWorldState : public _EntityWorld<GameObj> {
 public:
  CollisionPairs collisionPairs;
  Earthsea earthsea;
  StateInfo stateInfo;
#define QY_POOL_C(N, ...) ComponentPool<N> pool##N;
  QY_GAMEOBJ_COMPONENTS(QY_POOL_C, QY_NOTHING_F, QY_NOTHING_E)

  explicit GameObjWorldState(GameObjWorld* w);
  GameObjWorldState(const GameObjWorldState& src);  // the clone: same entities, same slots
  GameObjWorldState& operator=(const GameObjWorldState&) = delete;
  ~GameObjWorldState();

  GameObj_Stored add(GameObj* e);
  void addScheduled();
  // Queues a copy of e for the next addScheduled and returns its id: e's own id,
  // drawn now when 0. e keeps its components and goes back to id 0, so the same
  // builder queued again makes another entity. A null e queues nothing (id 0).
  GameObjId addLater(GameObj* e);
  void remove(GameObjId id);
  void removeScheduled();
  // Queues the id for the next removeScheduled; 0 is ignored, a repeat queued again.
  void removeLater(GameObjId id);
  // Whether the id waits in the remove queue; no lock (the step's own thread reads it).
  bool isRemoved(GameObjId id) const;
  GameObj_Stored getGameObj(unsigned id);
  GameObj_Stored* getEntityByIndexS(int c, int row);
  // What the script's handle on the whole state ("world_state") is guarded under
  // (squirrel/sqbind_guard.h): not the state itself, under which its components
  // are detached whenever rows move; this one goes only with the state.
  const void* scriptHandleKey() const { return &toAdd; }
  CollisionPairs* getCollisionPairs() { return &collisionPairs; }
  Earthsea* getEarthsea() { return &earthsea; }
  StateInfo* getStateInfo() { return &stateInfo; }

#define QY_HAS_C(N, ...) \
  static bool has##N(int c) { return hasComponent(c, component_index::N); }
  QY_GAMEOBJ_COMPONENTS(QY_HAS_C, QY_NOTHING_F, QY_NOTHING_E)
  static bool hasComponent(int c, int component) {
    return c >= 0 && uint32_t(c) < numClasses.load(std::memory_order_acquire) && classes[c].has(component);
  }

  template <class T>
  ComponentPool<T>& pool();

 private:
  void copyPools(const GameObjWorldState& src);
  void copyPool(const GameObjWorldState& src, int component);
};

#define QY_STATE_POOL_C(N, ...) \
  template <>              \
  inline ComponentPool<N>& GameObjWorldState::pool<N>() { return pool##N; }
QY_GAMEOBJ_COMPONENTS(QY_STATE_POOL_C, QY_NOTHING_F, QY_NOTHING_E)

// No hashing: one byte of the class record and one indexed address.
template <class T>
T* GameObj_Stored::get() const {
  if (!row) return nullptr;
  int k = GameObjWorldState::classes[entityClass].column(T::INDEX);
  if (!k) return nullptr;
  return &state->pool<T>().data[row[k]];
}

// The world of the running game and its states: the step builds new_state from
// cur_state; rendering reads the two render states.
extern GameObjWorld* gameobj_world;
extern GameObjWorldState* cur_state;
extern GameObjWorldState* new_state;
extern GameObjWorldState* render_state_0;
extern GameObjWorldState* render_state_1;

class GameObjWorld {
 public:
  DynArray<GameObjWorldState*> states;  // in the order they were added

  GameObjWorld() = default;
  GameObjWorld(const GameObjWorld&) = delete;
  GameObjWorld& operator=(const GameObjWorld&) = delete;
  ~GameObjWorld();

  void addState(GameObjWorldState* s);
  void removeState(GameObjWorldState* s);
};
