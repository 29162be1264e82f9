/*
 * Holds the running game's world and state pointers, and keeps each world's list of the states it
 * owns and finally deletes.
 */
#include "gen/gameobjWorldState.h"
#include "gen/worldSerial.h"
#include "hmData/hmData.h"

GameObjWorld* gameobj_world;
std::atomic<uint32_t> world_serial{0};
GameObjWorldState* cur_state;
GameObjWorldState* new_state;
GameObjWorldState* render_state_0;
GameObjWorldState* render_state_1;

EarthseaData* cur_state_earthsea() { return cur_state ? cur_state->earthsea.data : nullptr; }
const float* shown_land() {
  // Without a render state, or a terrain block in it, the static heightmap is returned instead.
  EarthseaData* shown = render_state_1 ? render_state_1->earthsea.data : nullptr;
  return shown ? shown->hmap : HeightmapData::hmap;
}

void GameObjWorld::addState(GameObjWorldState* s) {
  ASSERT(s);
  states.push(s);
}

void GameObjWorld::removeState(GameObjWorldState* s) {
  int i = states.indexOf(s);
  ASSERT(i!=-1);
  states.erase(i, 1);
}

// Last added first; each state's destructor takes itself off the list.
GameObjWorld::~GameObjWorld() {
  // Counting down stays valid while each delete shortens the list: 2, 1, 0.
  for (int i = states.num - 1; i >= 0; i--) delete states[i];
  states.clear();
}
