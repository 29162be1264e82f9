/*
 * Defines the one queue and mutex that the header declares.
 */
#include "gen/gameobjEventQueue.h"

DynArray<GameObjEvent*> gameobj_event_queue;
std::mutex gameobj_event_queue_mutex;
