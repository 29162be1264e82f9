// A stop point gives way to a request to end only on the main thread while
// the start-up is stoppable: a worker loading a file, or the main thread once
// the start's own scripts run, must go on, as nothing there takes the throw.
// A request lasts for the process, so each case ends a child of its own.
#include "startUpStop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "endRequest.h"
#include "mtask/multiTask.h"

namespace {

// Exits 1 when the stop point threw, 0 when it let its caller go on.
void stop_point_after_a_request(bool startUpOver, bool onWorker) {
  main_thread_id = std::this_thread::get_id();
  begin_stoppable_start_up();
  if (startUpOver) end_stoppable_start_up();
  note_end_request();
  bool threw = false;
  auto stop = [&] {
    try {
      start_up_stop_point();
    } catch (const StartUpStopped&) {
      threw = true;
    }
  };
  if (onWorker)
    std::thread(stop).join();
  else
    stop();
  _exit(threw ? 1 : 0);
}

TEST(StartUpStop, OnlyTheMainThreadOfAStoppableStartUpStops) {
  const struct {
    const char* what;
    bool startUpOver, onWorker, stops;
  } cases[] = {{"the main thread during the start-up", false, false, true},
               {"a worker during the start-up", false, true, false},
               {"the main thread once the start-up is over", true, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(stop_point_after_a_request(c.startUpOver, c.onWorker), testing::ExitedWithCode(c.stops ? 1 : 0), "");
  }
}

}  // namespace
