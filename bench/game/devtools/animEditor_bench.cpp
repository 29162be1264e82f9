// Prints the time of AnimEditorCurve::updateCurve plus rebuildPoints on a
// curve of 1,000 points, what a drag runs every frame (goal: at most 100 us).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "animEditorCurve.h"
#include "misc/qy_time.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr int POINTS = 1000, REPS = 2000;
}  // namespace

int main() {
  init_timer();  // as the game does first: log lines are stamped with the time since
  ScalarCurve* curve = get_scalar_curve("anim/bench.anim", "wave");
  curve->segments.resize(POINTS);
  for (int i = 0; i < POINTS; i++)
    curve->segments[i] = ScalarCurve::Segment{float(i), 0, 0, 0, std::sin(float(i) * 0.1f), uint32_t(i % 4 | (i + 1) % 4 << 8)};
  AnimEditorCurve entry{curve, {}};
  entry.rebuildPoints();
  double best = 1e30, total = 0;
  for (int r = 0; r < REPS; r++) {
    entry.points[POINTS / 2].y += 0.001f;
    auto t0 = Clock::now();
    entry.updateCurve();
    entry.rebuildPoints();
    double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    best = std::min(best, us), total += us;
  }
  printf("updateCurve + rebuildPoints, %d points: best %.1f us, mean %.1f us (goal <= 100 us)\n", POINTS, best,
         total / REPS);
  free_all_anim_curves();
  return 0;
}
