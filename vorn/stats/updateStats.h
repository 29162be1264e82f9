// Named trackers of the time each kind of work takes inside an update step.
// Trackers run on any thread, often several at once; the step time during which
// none runs is collected as "untracked" and shown as "other". At the end of each
// step every registered tracker's time goes into a 100-step history.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "cont/qy_dynArray.h"
#include "misc/qy_color.h"

constexpr int kUpdateHistory = 100;

struct UpdateStatsTracker {
  int index = -1;          // position in update_trackers; -1 until first started
  int64_t startTime = 0;   // start of the running measurement
  // Ticks measured during the current step. The main loop clears it while the
  // first step of a new world still runs on a worker.
  std::atomic<int64_t> accumulated{0};
  int history[kUpdateHistory] = {};  // microseconds per step
  char name[256];
  int average = 0;         // set by the graph
  int peak = 0;            // set by the graph
  D3dColor colour;

  explicit UpdateStatsTracker(const char* name);
  void start();
  void stop();
};

// The next history slot of the step rings; advanced by the main loop.
extern int update_time_index;
extern std::atomic<int> update_tracker_counter;
extern std::atomic<int64_t> untracked_update_time;
extern std::atomic<int64_t> last_untracked_update_time;  // when the last running measurement ended
extern DynArray<UpdateStatsTracker*> update_trackers;
// Guards update_trackers: trackers register on first start, often on workers in
// the middle of a step, while the overlay walks the list on the main thread.
extern std::mutex update_trackers_mutex;

// X(global, display name)
#define UPDATE_TRACKER_LIST(X)                \
  X(addObjTiming, "add/remove")               \
  X(aiTiming, "ai")                           \
  X(beforeGameobjTiming, "before world")      \
  X(cloneStateTiming, "clone state")          \
  X(collisionTiming, "coll")                  \
  X(fxTiming, "fx")                           \
  X(garbageTiming, "gc")                      \
  X(headTiming, "head")                       \
  X(hmrUpdateTiming, "hmr update")            \
  X(hmupdateTiming, "hm update")              \
  X(logicTiming, "logic")                     \
  X(physTiming, "phys")                       \
  X(tailTiming, "tail")                       \
  X(worldScriptTiming, "world script")        \
  X(fsim1Timing, "fsim 1")                    \
  X(fsim2Timing, "fsim 2")                    \
  X(miscTiming, "misc")                       \
  X(periodicTiming, "periodic")               \
  X(otherTiming, "other")                     \
  X(physfsTiming, "physfs timing")

#define UPDATE_TRACKER_DECLARE(global, label) extern UpdateStatsTracker global;
UPDATE_TRACKER_LIST(UPDATE_TRACKER_DECLARE)
#undef UPDATE_TRACKER_DECLARE

void register_update_stats_tracker(UpdateStatsTracker* tracker);
// Start of a step, on the main thread, before any step work is in flight.
void begin_update_stats();
// End of a step: stores the untracked time and every tracker's time at update_time_index.
void snapshot_update_stats();

// File-stream timing; nothing calls these, so physfsTiming stays idle.
extern "C" void start_physfs_timing();
extern "C" void stop_physfs_timing();
