// Sky calls made off the main thread wait here, in call order, until the main
// thread applies them before its next frame or step.
#include <mutex>

#include "cont/qy_dynArray.h"
#include "cont/qy_string.h"
#include "sky.h"

namespace {

struct QueuedSkyCall {
  bool isName;
  bool smooth;   // sun calls
  bool hasName;  // name calls: false for a null name
  __m128 dir;
  String name;
};

std::mutex sky_queue_mutex;
DynArray<QueuedSkyCall> sky_queue;

}  // namespace

bool queue_sky_name(const char* name) {
  std::lock_guard lock(sky_queue_mutex);
  QueuedSkyCall& c = sky_queue.push();
  c.isName = true, c.smooth = false, c.hasName = name != nullptr;
  c.dir = vzero();
  if (name) c.name = name;
  return true;
}

bool queue_sun_dir(__m128 dir, bool smooth) {
  std::lock_guard lock(sky_queue_mutex);
  QueuedSkyCall& c = sky_queue.push();
  c.isName = false, c.smooth = smooth, c.hasName = false;
  c.dir = dir;
  return true;
}

void apply_queued_sky_calls() {
  DynArray<QueuedSkyCall> calls;
  {
    std::lock_guard lock(sky_queue_mutex);
    if (sky_queue.empty()) return;
    calls = sky_queue;
    sky_queue.clear();
  }
  for (QueuedSkyCall& c : calls) {
    if (c.isName) set_sky_name(c.hasName ? c.name.ptr() : nullptr);
    else set_sun_dir(c.dir, c.smooth);
  }
}
