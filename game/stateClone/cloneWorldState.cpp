/*
 * Builds the next world state in two stages: a copy with its clock advanced, then the land,
 * computed from the current state's height maps into the copy's.
 */
#include "cloneWorldState.h"

#include "hmData/hmData.h"

namespace {

constexpr float LAND_RATE = 0.05f;  // one step of 50 ms

}  // namespace

GameObjWorldState* clone_state_entities(GameObjWorldState* cur) {
  ASSERT(cur);
  GameObjWorldState* next = new GameObjWorldState(*cur);
  if (next->world) next->world->addState(next);
  next->stateInfo.time++;
  return next;
}

void move_cloned_land(GameObjWorldState* cur, GameObjWorldState* next) {
  EarthseaData* es = next->getEarthsea()->data;
  ASSERT(es);
  EarthseaData* src = cur->getEarthsea()->data;
  ASSERT(src);
  // Must precede the update, which reads the pointers es->hmap and es->targetHmap.
  HeightmapData::setBlock(es);
  HeightmapData::updateHmap(LAND_RATE, src->hmap, src->targetHmap, es->hmap, es->targetHmap);
}

GameObjWorldState* clone_world_state(GameObjWorldState* cur) {
  GameObjWorldState* next = clone_state_entities(cur);
  move_cloned_land(cur, next);
  return next;
}
