#include "startUpStop.h"

#include "mainLoop.h"
#include "mtask/multiTask.h"
#include "winLayer.h"

namespace {
bool stoppable = false;  // main thread only
}

void begin_stoppable_start_up() { stoppable = true; }

void end_stoppable_start_up() { stoppable = false; }

void start_up_stop_point() {
  if (!stoppable || std::this_thread::get_id() != main_thread_id) return;
  if (win_end_requested() || quit_requested) throw StartUpStopped{};
}
