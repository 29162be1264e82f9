// Events: queued under the exported mutex from any thread, drained in order by
// the step's event task and destroyed there.
#include <mutex>

#include "gameobjEvent.h"
#include "gen/gameobjEventQueue.h"
#include "standIn.h"

namespace stand_in {

void post_gameobj_event(GameObjEvent* e) {
  std::lock_guard<std::mutex> lock(gameobj_event_queue_mutex);
  gameobj_event_queue.push(e);
}

// The stand-in has no rules that listen to events: each is taken in order and freed.
void process_events(GameObjWorldState*) {
  DynArray<GameObjEvent*> events;
  {
    std::lock_guard<std::mutex> lock(gameobj_event_queue_mutex);
    events.swapWith(gameobj_event_queue);
  }
  for (GameObjEvent* e : events) delete e;
}

}  // namespace stand_in
