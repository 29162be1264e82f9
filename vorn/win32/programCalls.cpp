// The program's start-up, loop and shutdown calls: the real subsystems.
#include "programCalls.h"

#include <time.h>

#include "d3d_device.h"
#include "dynVB.h"
#include "fileNotify.h"
#include "font.h"
#include "housekeeping.h"
#include "input.h"
#include "mesh.h"
#include "misc/qy_time.h"
#include "pcloud.h"
#include "sceneEntry.h"
#include "splash.h"
#include "textures.h"
#include "updateStats.h"
#include "window.h"

namespace {
void sleep_msec(int ms) {
  // nanosleep accepts only 0 to 999999999 in the nanosecond field, so whole seconds are split off
  // first: 1500 ms becomes 1 s and 500000000 ns. A negative ms gives a negative field, which
  // nanosleep refuses, returning at once.
  timespec t{ms / 1000, long(ms % 1000) * 1000000};
  // With no place given for the time left, a sleep cut short by a signal handler is not resumed,
  // so the wait can be shorter than ms.
  nanosleep(&t, nullptr);
}

MainLoopCalls loop_calls() {
  MainLoopCalls c;
  c.now = get_ref_time;
  c.sleep_msec = sleep_msec;
  c.wait_for_scene_update = wait_for_scene_update;
  c.start_scene_update = start_scene_update;
  c.process_input = processInput;
  c.poll_file_watchers = poll_file_watchers;
  c.clear_input = clear_input;
  c.apply_window_mode = apply_window_mode;
  c.begin_update_stats = begin_update_stats;
  c.periodic = once_a_second;
  c.present_frame = present_frame;
  c.check_d3d_device = check_d3d_device;
  c.render_d3d = render_d3d;
  c.run_tasks_briefly = run_tasks_briefly;
  return c;
}

}  // namespace

// Filling the table runs none of the calls, so the order of the assignments is free. Each caller
// gets its own table by value and can replace an entry without changing another caller's.
AppCalls program_calls() {
  AppCalls c;
  c.init_d3d = init_d3d;
  c.close_d3d = close_d3d;
  c.get_free_texmem = get_free_texmem;
  c.init_common_vb_writer = init_common_vb_writer;
  c.close_common_vb_writer = close_common_vb_writer;
  c.init_font = init_font;
  c.close_font = close_font;
  c.show_splash = show_splash;
  c.init_scene = init_scene;
  c.close_scene = close_scene;
  c.free_all_pclouds = free_all_pclouds;
  c.free_all_meshes = free_all_meshes;
  c.free_all_textures = free_all_textures;
  c.loop = loop_calls();
  return c;
}
