// Events for the game-logic module, filled and drained by the module alone;
// only the module locks the mutex.
#pragma once

#include <mutex>

#include "cont/qy_dynArray.h"

struct GameObjEvent;

extern DynArray<GameObjEvent*> gameobj_event_queue;
extern std::mutex gameobj_event_queue_mutex;
