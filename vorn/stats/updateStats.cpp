/*
 * Splits an update step into time measured by trackers and time when none ran. begin_update_stats
 * clears the sums, pairs of start and stop fill them, and snapshot_update_stats writes them as
 * microseconds into one history slot. A shared count of running measurements tells when the
 * untracked clock runs.
 */
#include "updateStats.h"

#include "misc/qy_time.h"
#include "misc/qy_utils.h"

int update_time_index = 0;
std::atomic<int> update_tracker_counter{0};
std::atomic<int64_t> untracked_update_time{0};
std::atomic<int64_t> last_untracked_update_time{0};
DynArray<UpdateStatsTracker*> update_trackers;
std::mutex update_trackers_mutex;

#define UPDATE_TRACKER_DEFINE(global, label) UpdateStatsTracker global(label);
UPDATE_TRACKER_LIST(UPDATE_TRACKER_DEFINE)
#undef UPDATE_TRACKER_DEFINE

UpdateStatsTracker::UpdateStatsTracker(const char* text) {
  TempString<sizeof(name)> copy(text);
  memcpy(name, copy.buf, sizeof(name));
}

void register_update_stats_tracker(UpdateStatsTracker* tracker) {
  std::lock_guard<std::mutex> lock(update_trackers_mutex);
  // Two threads may both see an index of -1 in start(); the search under the lock lets only the
  // first add the tracker.
  if (!tracker || update_trackers.indexOf(tracker) >= 0) return;
  tracker->index = update_trackers.num;
  update_trackers.push(tracker);
}

void UpdateStatsTracker::start() {
  if (index < 0) register_update_stats_tracker(this);
  startTime = get_ref_time();
  // Only the start that lifts the count from 0 closes a gap: last end 1000, start 1300 adds 300
  // ticks.
  if (update_tracker_counter.fetch_add(1) == 0)
    untracked_update_time.fetch_add(startTime - last_untracked_update_time.load());
}

// The last running measurement stores its end before it leaves the count, so a
// start that finds the count at 0 reads this end and not an older one. A store
// made while another start slips in is overwritten by the next last stop.
void UpdateStatsTracker::stop() {
  int64_t now = get_ref_time();
  accumulated.fetch_add(now - startTime, std::memory_order_relaxed);
  int running = update_tracker_counter.load();
  // A failed exchange reloads running, so a stop that began at 2 and is now the last at 1 still
  // stores its end.
  do {
    if (running == 1) last_untracked_update_time.store(now);
  } while (!update_tracker_counter.compare_exchange_weak(running, running - 1));
}

void begin_update_stats() {
  last_untracked_update_time.store(get_ref_time());
  update_tracker_counter.exchange(0);
  untracked_update_time.store(0);
  std::lock_guard<std::mutex> lock(update_trackers_mutex);
  for (UpdateStatsTracker* t : update_trackers) t->accumulated.store(0, std::memory_order_relaxed);
}

void snapshot_update_stats() {
  // Adds the tail since the last stop, which is purely untracked time only if no tracker is
  // running now.
  int64_t untracked = untracked_update_time.load() + get_ref_time() - last_untracked_update_time.load();
  otherTiming.history[update_time_index] = get_time_usec(untracked);
  std::lock_guard<std::mutex> lock(update_trackers_mutex);
  for (UpdateStatsTracker* t : update_trackers) t->history[update_time_index] = get_time_usec(t->accumulated.load(std::memory_order_relaxed));
}

extern "C" void start_physfs_timing() { physfsTiming.start(); }
extern "C" void stop_physfs_timing() { physfsTiming.stop(); }
