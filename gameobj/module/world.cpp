// The world's life: states, pooled terrain blocks, queued additions and removals.
#include <mutex>

#include "moduleState.h"
#include "standIn.h"
#include "updateStats.h"

namespace stand_in {

std::atomic<bool> player_start_pending{false};

namespace {

bool alive(GameObjWorldState& s, GameObjId id) { return s.hasEntity(id); }

// Objects handed over from outside the step wait here, not in a state's own
// queue: a step under way has already cloned the current state, so an object
// queued there would be dropped with that state instead of added.
std::mutex handed_over_mutex;
DynArray<GameObj*> handed_over;

void drop_handed_over() {
  std::lock_guard<std::mutex> lock(handed_over_mutex);
  for (GameObj* obj : handed_over) delete obj;
  handed_over.clear();
}

void take_handed_over(GameObjWorldState* state) {
  std::lock_guard<std::mutex> lock(handed_over_mutex);
  std::lock_guard<std::mutex> queue(state->toAddMutex);
  for (GameObj* obj : handed_over) state->toAdd.push(obj);
  handed_over.clear();
}

void unlist_contact(GameObjWorldState& s, const CollisionPairs::Contact& c, int i) {
  for (GameObjId id : {c.obj0, c.obj1}) {
    GameObj_Stored o = s.getGameObj(id);
    if (PhysBody* b = o.getPhysBody()) b->removeContact(i);
    if (Sensor* sn = o.getSensor()) sn->removeContact(i);
  }
}

}  // namespace

void init_gameobj() { open_effects(); }

// The world itself is not released here: its script values went with the
// world script, which the scene has closed by now.
void close_gameobj() {
  close_effects();
  free_earthsea_pool();
}

void new_gameobj_world() {
  release_gameobj_world();
  gameobj_world = new GameObjWorld;
  // A kept block still holds the last world's cells: the generation resets
  // every cell and a load overwrites them all, so clearing it here would be
  // 7 MB written for nothing.
  cur_state = new GameObjWorldState(gameobj_world);
  gameobj_world->addState(cur_state);
  render_state_0 = render_state_1 = nullptr;
  // Placed by the first step, after the world script had its say.
  local_player = create_player(*cur_state, PLAYER_FACTION, make_vec4(0, 0, 0, 1));
  player_start_pending = true;
}

// Every state has handed its block back by now. The pooled blocks outlive the
// world: the next world takes them instead of new ones, whose first touch of
// every page costs a load or a generation more than the copy itself.
void release_gameobj_world() {
  delete gameobj_world;
  gameobj_world = nullptr;
  cur_state = new_state = render_state_0 = render_state_1 = nullptr;
  local_player = GameObjId();
  player_start_pending = false;
  drop_handed_over();
}

void free_earthsea_pool() {
  for (EarthseaData* block : earthsea_pool) delete block;
  earthsea_pool.clear();
}

EarthseaData* alloc_earthsea() {
  if (earthsea_pool.num == 0) return new EarthseaData();  // flat and dry until the world is generated
  EarthseaData* block = earthsea_pool.back();
  earthsea_pool.erase(earthsea_pool.num - 1, 1);
  return block;
}

// Added by the next add/remove task, whichever state it works on. A model
// set by name is taken from the registry here: no later pass grabs for an
// object made outside the module (the generator viewer's, for one).
void add_new_gameobj(GameObj* obj) {
  if (!cur_state) {
    delete obj;
    return;
  }
  if (obj->compRigidModel) obj->compRigidModel->grabModel();
  std::lock_guard<std::mutex> lock(handed_over_mutex);
  handed_over.push(obj);
}

void add_remove_objects(GameObjWorldState* state) {
  addObjTiming.start();
  take_handed_over(state);
  state->removeScheduled();
  state->addScheduled();
  remove_removed_contacts(state);
  addObjTiming.stop();
}

// A pair naming an object that is gone is dropped before anything reads it.
void remove_removed_contacts(GameObjWorldState* state) {
  DynArray<CollisionPairs::Contact>& list = state->collisionPairs.contacts;
  for (int i = 0; i < list.num; i++) {
    CollisionPairs::Contact& c = list[i];
    if (c.flags & CollisionPairs::CONTACT_FREE) continue;
    if (alive(*state, c.obj0) && alive(*state, c.obj1)) continue;
    unlist_contact(*state, c, i);
    state->collisionPairs.removeContact(i);
  }
}

void open_universe_gui() { should_close_game_menu = false; }

}  // namespace stand_in
