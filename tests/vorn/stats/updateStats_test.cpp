/*
 * Checks how the time of one update step is split between named trackers and the remainder that no
 * tracker covers. A step runs from begin_update_stats to snapshot_update_stats, which stores the
 * results in the history slot chosen beforehand by update_time_index. Expected durations are not
 * fixed numbers: clock readings around each call give a lower and an upper bound. The tracker
 * registry is shared by the whole process, so tests that register local trackers erase them again
 * before those objects are destroyed.
 */
#include "updateStats.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "misc/qy_time.h"

namespace {

// Times a call from just before to just after it, so the tracker's own clock
// reading lies inside [before, after].
struct Stamp {
  int64_t before, after;
};
template <class F>
Stamp stamp(F f) {
  Stamp s{get_ref_time(), 0};
  f();
  s.after = get_ref_time();
  return s;
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(UpdateStats, OverlappingTrackersOnTwoThreadsLeaveOnlyTheGapsUntracked) {
  init_timer();
  UpdateStatsTracker a("overlap a"), b("overlap b");
  update_time_index = 3;
  Stamp begin = stamp(begin_update_stats);
  pause_ms(3);
  Stamp aStart, bStart, aStop, bStop;
  // Forces the order a starts (1), b starts (2), a stops (3), b stops. At least one tracker then
  // runs from the first start to the last stop, so only the stretches before and after may count
  // as untracked.
  std::atomic<int> phase{0};
  std::thread ta([&] {
    aStart = stamp([&] { a.start(); });
    phase = 1;
    while (phase != 2) std::this_thread::yield();
    pause_ms(2);
    aStop = stamp([&] { a.stop(); });
    phase = 3;
  });
  std::thread tb([&] {
    while (phase != 1) std::this_thread::yield();
    bStart = stamp([&] { b.start(); });
    phase = 2;
    while (phase != 3) std::this_thread::yield();
    pause_ms(2);
    bStop = stamp([&] { b.stop(); });
  });
  ta.join();
  tb.join();
  pause_ms(3);
  Stamp snap = stamp(snapshot_update_stats);

  auto usec = [](int64_t t) { return get_time_usec(t); };
  int untracked = otherTiming.history[3];
  // The smallest possible gaps run from the latest begin to the earliest end; the next line takes
  // the opposite readings for the largest. With two 3 ms pauses outside the trackers, the result
  // is at least about 6000 microseconds. The extra 1 allows for rounding to whole microseconds.
  EXPECT_GE(untracked, usec(aStart.before - begin.after + snap.before - bStop.after) - 1);
  EXPECT_LE(untracked, usec(aStart.after - begin.before + snap.after - bStop.before) + 1);
  EXPECT_GE(a.history[3], usec(aStop.before - aStart.after) - 1);
  EXPECT_LE(a.history[3], usec(aStop.after - aStart.before) + 1);
  EXPECT_GE(b.history[3], usec(bStop.before - bStart.after) - 1);
  // The first start registers a tracker, and a had finished starting before b began, so their
  // entries are neighbours. The erase of two entries below relies on this.
  EXPECT_EQ(a.index + 1, b.index);
  EXPECT_EQ(update_trackers[a.index], &a);
  EXPECT_EQ(update_tracker_counter.load(), 0);
  update_trackers.erase(a.index, 2);  // they die with this scope
}

TEST(UpdateStats, UntrackedStepStoresEverythingAsOther) {
  init_timer();
  update_time_index = 7;
  Stamp begin = stamp(begin_update_stats);
  pause_ms(2);
  Stamp snap = stamp(snapshot_update_stats);
  // No tracker ran, so the whole step, including the 2 ms pause, must land in the remainder.
  EXPECT_GE(otherTiming.history[7], get_time_usec(snap.before - begin.after) - 1);
  EXPECT_LE(otherTiming.history[7], get_time_usec(snap.after - begin.before) + 1);
  EXPECT_EQ(otherTiming.index, -1);  // drawn apart, never registered
}

TEST(UpdateStats, RegistrationIsLazyAndOnce) {
  UpdateStatsTracker idle("idle");
  EXPECT_EQ(idle.index, -1);
  EXPECT_EQ(update_trackers.indexOf(&idle), -1);
  // The registry may already hold entries, so counts and indices are compared with its size at
  // this point.
  int before = update_trackers.num;
  register_update_stats_tracker(&idle);
  // Neither a repeated registration nor a null pointer may add an entry, so three calls grow the
  // registry by one.
  register_update_stats_tracker(&idle);
  register_update_stats_tracker(nullptr);
  EXPECT_EQ(update_trackers.num, before + 1);
  EXPECT_EQ(idle.index, before);
  update_trackers.erase(idle.index, 1);
}

TEST(UpdateStats, FirstStartsOnManyThreadsAtOnceRegisterEveryTracker) {
  constexpr int kThreads = 8, kEach = 64;
  std::vector<std::unique_ptr<UpdateStatsTracker>> trackers;
  for (int i = 0; i < kThreads * kEach; i++) trackers.push_back(std::make_unique<UpdateStatsTracker>("fresh"));
  int before = update_trackers.num;
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([&, t] {
      // Holds the threads until all eight are running, so that their first starts, and with them
      // the registrations, collide as much as possible.
      ready++;
      while (ready != kThreads) std::this_thread::yield();
      for (int i = 0; i < kEach; i++) {
        // Each thread has its own run of 64 trackers: thread 2 at i = 5 uses number 133. No
        // tracker is shared, only the registry is.
        UpdateStatsTracker& tr = *trackers[size_t(t * kEach + i)];
        tr.start();
        tr.stop();
      }
    });
  for (std::thread& t : threads) t.join();
  ASSERT_EQ(update_trackers.num, before + kThreads * kEach);
  for (const auto& t : trackers) {
    // Stops the test at an unregistered tracker, whose index of -1 must not be used for the lookup
    // below.
    ASSERT_GE(t->index, before);
    EXPECT_EQ(update_trackers[t->index], t.get());
  }
  update_trackers.erase(before, kThreads * kEach);
}

// Workers end and begin measurements in every order: the untracked time never
// counts a stretch twice, so it stays within the step.
TEST(UpdateStats, UntrackedTimeStaysWithinTheStepUnderContention) {
  init_timer();
  constexpr int kThreads = 4, kRounds = 20000;
  std::vector<std::unique_ptr<UpdateStatsTracker>> trackers;
  for (int i = 0; i < kThreads; i++) trackers.push_back(std::make_unique<UpdateStatsTracker>("busy"));
  int before = update_trackers.num;
  update_time_index = 11;
  Stamp begin = stamp(begin_update_stats);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; i++) {
        // A thread touches only its own tracker; what the threads contend for is the shared count
        // of running trackers and the untracked time.
        trackers[size_t(t)]->start();
        trackers[size_t(t)]->stop();
      }
    });
  for (std::thread& t : threads) t.join();
  Stamp snap = stamp(snapshot_update_stats);
  EXPECT_EQ(update_tracker_counter.load(), 0);
  // A negative sum would mean that too much was subtracted, and one above the step's length that a
  // stretch was counted twice.
  EXPECT_GE(otherTiming.history[11], 0);
  EXPECT_LE(otherTiming.history[11], get_time_usec(snap.after - begin.before) + 1);
  update_trackers.erase(before, kThreads);
}

TEST(UpdateStats, NamesOfTheStaticTrackers) {
  EXPECT_STREQ(collisionTiming.name, "coll");
  EXPECT_STREQ(otherTiming.name, "other");
  EXPECT_STREQ(physfsTiming.name, "physfs timing");
  UpdateStatsTracker unnamed(nullptr);
  EXPECT_STREQ(unnamed.name, "");
  // A name of 256 characters fails the length assertion. The check runs in a child process, so its
  // exit with code 100 leaves the test program running.
  std::string tooLong(256, 'n');
  EXPECT_EXIT(UpdateStatsTracker(tooLong.c_str()), ::testing::ExitedWithCode(100), "failed ASSERT\\(l<BS\\)");
}

}  // namespace
