#include "cloneWorldState.h"

#include "hmData/hmData.h"

namespace {

constexpr float LAND_RATE = 0.05f;  // one step of 50 ms

}  // namespace

GameObjWorldState* clone_world_state(GameObjWorldState* cur) {
  ASSERT(cur);
  GameObjWorldState* next = new GameObjWorldState(*cur);
  if (next->world) next->world->addState(next);
  next->stateInfo.time++;
  EarthseaData* es = next->getEarthsea()->data;
  EarthseaData* src = cur->getEarthsea()->data;
  ASSERT(es);
  ASSERT(src);
  HeightmapData::setBlock(es);
  HeightmapData::updateHmap(LAND_RATE, src->hmap, src->targetHmap, es->hmap, es->targetHmap);
  return next;
}
