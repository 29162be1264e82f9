/*
 * Runs one simulation step of the shared effects as a task, timed from start to finish: both
 * particle pools, then trails, then lightning. The reset empties the same four stores.
 */
#include "commonFx.h"

#include "fxParticles.h"
#include "lightning.h"
#include "misc/qy_profiler.h"
#include "trailFx.h"
#include "updateStats.h"

namespace {

constexpr int kReservedParticles = 10000;

struct TrackerScope {
  UpdateStatsTracker& tracker;
  explicit TrackerScope(UpdateStatsTracker& t) : tracker(t) { tracker.start(); }
  ~TrackerScope() { tracker.stop(); }
};

// ParticlePool::update does not lock by itself, so its mutex is taken here, one pool at a time.
void update_pool(ParticlePool& pool, float dt) {
  std::lock_guard lock(pool.mutex);
  pool.update(dt);
}

}  // namespace

MultiTask::Result UpdateCommonFxTask::process() {
  ProfilerBlock block("UpdateCommonFxTask::process", 0xFF808000u);
  TrackerScope timing(fxTiming);
  update_pool(blend_particles, dt);
  update_pool(glow_particles, dt);
  update_trails(dt);
  update_lightning_fx(dt);
  return KILL;
}

MultiTask* update_common_fx(float dt) { return new UpdateCommonFxTask(dt); }

void reset_common_fx() {
  blend_particles.reset(kReservedParticles);
  glow_particles.reset(kReservedParticles);
  reset_trails();
  reset_lightning_fx();
}
