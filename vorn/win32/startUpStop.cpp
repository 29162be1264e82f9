#include "startUpStop.h"

#include "mtask/multiTask.h"
#include "winLayer.h"

namespace {
bool stoppable = false;  // main thread only
}

void begin_stoppable_start_up() { stoppable = true; }

void end_stoppable_start_up() { stoppable = false; }

void start_up_stop_point() {
  if (!stoppable || std::this_thread::get_id() != main_thread_id) return;
  // Every request to end is noted before the window posts WM_QUIT, so the
  // main loop's quit flag would add nothing (and would link its message pump
  // into everything that loads a file or a shader).
  if (win_end_requested()) throw StartUpStopped{};
}
