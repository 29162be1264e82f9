// Particle pools: the creation step, ageing, the free list and concurrent adds.
#include "fxParticles.h"

#include <gtest/gtest.h>

#include <thread>

#include "commonFx.h"

namespace {

// _mm_store_ps needs a 16-byte aligned target, hence the alignas.
float lane(__m128 v, int i) {
  alignas(16) float f[4];
  _mm_store_ps(f, v);
  return f[i];
}

// Starts at x = 10 with w = 1, so a test reads the distance moved as lane 0 minus 10. Lane w of
// vel is the drag, and lane w of accel is its change per second.
void add(float life, float delay, __m128 vel, __m128 accel = _mm_setzero_ps()) {
  add_glow_particle(_mm_setr_ps(10, 0, 0, 1), vel, accel, life, delay, 1, 0xFFFFFFFF, 0, 0, 32, 0, 1, nullptr, nullptr,
                    nullptr);
}

class ParticleTest : public ::testing::Test {
 protected:
  // The pools are globals that outlive a test. Emptying them puts the next add in slot 0, which
  // the tests index directly.
  void SetUp() override { reset_common_fx(); }
  ParticlePool& pool = glow_particles;
};

// An add already moves the particle through the part of a 0.05 s step left after its delay: a
// delay of 0.02 leaves 0.03 s, and 0.05 or more leaves nothing. A negative delay moves it no
// further than one whole step, yet the age still starts at -delay, so -1 gives age 1.
TEST_F(ParticleTest, CreationStepCoversWhatFollowsTheDelay) {
  const struct {
    float delay, moved;
  } cases[] = {{0, 0.05f}, {-1, 0.05f}, {0.02f, 0.03f}, {0.05f, 0}, {0.2f, 0}};
  for (const auto& c : cases) {
    reset_common_fx();
    add(1, c.delay, _mm_setr_ps(1, 0, 0, 0));
    const FxParticle& p = pool.items[0];
    EXPECT_NEAR(lane(p.pos, 0) - 10, c.moved, 1e-6f) << c.delay;
    EXPECT_FLOAT_EQ(p.age, -c.delay);
    EXPECT_FLOAT_EQ(lane(p.pos, 3), 1);  // w is carried along
  }
}

TEST_F(ParticleTest, DelayedParticleRunsOneStepAheadOfItsAge) {
  add(1, 0.13f, _mm_setr_ps(1, 0, 0, 0));
  pool.update(0.05f);  // age -0.08: the next step still lies in the delay
  EXPECT_FLOAT_EQ(lane(pool.items[0].pos, 0), 10);
  pool.update(0.05f);  // age -0.03: moves for the 0.02 s of the next step after the delay
  EXPECT_NEAR(lane(pool.items[0].pos, 0), 10.02f, 1e-6f);
  pool.update(0.05f);
  EXPECT_NEAR(lane(pool.items[0].pos, 0), 10.07f, 1e-5f);
  EXPECT_NEAR(lane(pool.items[0].prevPos, 0), 10.02f, 1e-6f);
}

// The end of life is inclusive: the age goes 0, 0.05, 0.1, and reaching 0.1 frees the slot.
TEST_F(ParticleTest, FreedByTheFirstUpdateReachingItsLife) {
  add(0.1f, 0, _mm_setzero_ps());
  pool.update(0.05f);
  EXPECT_FALSE(pool.items[0].isFree());
  pool.update(0.05f);
  EXPECT_TRUE(pool.items[0].isFree());
  EXPECT_EQ(pool.freeHead, 0);
}

// items.num counts slots, free ones included, so it stays at 4 while the two adds take slots 2 and
// 1 off the free list.
TEST_F(ParticleTest, FreeSlotsAreReusedLastFreedFirst) {
  for (int i = 0; i < 4; i++) add(i == 3 ? 1.0f : 0.05f, 0, _mm_setzero_ps());
  pool.update(0.05f);  // frees 0, 1, 2 in that order: 2 is the head
  EXPECT_EQ(pool.freeHead, 2);
  add(1, 0, _mm_setzero_ps());
  EXPECT_FALSE(pool.items[2].isFree());
  add(1, 0, _mm_setzero_ps());
  EXPECT_FALSE(pool.items[1].isFree());
  EXPECT_EQ(pool.freeHead, 0);
  EXPECT_EQ(pool.items.num, 4);
}

TEST_F(ParticleTest, ANeverLivingParticleTakesNoSlot) {
  add(0, 0, _mm_setzero_ps());
  add(-1, 0, _mm_setzero_ps());
  EXPECT_EQ(pool.items.num, 0);
}

// Each step multiplies the speed by 1 - 0.05 * 4 = 0.8, so it runs 2, 1.6, 1.28. The drag in lane
// w must not decay with it.
TEST_F(ParticleTest, DragDecaysSpeedPerStep) {
  const float d = 4;
  add(10, 0, _mm_setr_ps(2, 0, 0, d));
  float speed = lane(pool.items[0].vel, 0);
  EXPECT_NEAR(speed, 2 * (1 - 0.05f * d), 1e-6f);  // the creation step
  for (int i = 0; i < 5; i++) {
    pool.update(0.05f);
    float next = lane(pool.items[0].vel, 0);
    EXPECT_NEAR(next, speed * (1 - 0.05f * d), 1e-6f);
    speed = next;
  }
  EXPECT_FLOAT_EQ(lane(pool.items[0].vel, 3), d);
}

// One creation step gives a drag of 1 + 2 * 0.05 = 1.1 and a y speed of -10 * 0.05 = -0.5.
TEST_F(ParticleTest, AccelerationLaneWChangesTheDrag) {
  add(10, 0, _mm_setr_ps(0, 0, 0, 1), _mm_setr_ps(0, -10, 0, 2));
  EXPECT_NEAR(lane(pool.items[0].vel, 3), 1.1f, 1e-6f);
  EXPECT_NEAR(lane(pool.items[0].vel, 1), -0.5f, 1e-6f);
}

TEST_F(ParticleTest, ConcurrentAddsDuringUpdatesPastTheReservedSlots) {
  constexpr int kThreads = 4, kEach = 5000;
  std::atomic<bool> done{false};
  std::thread updater([&] {
    while (!done) {
      // update() runs with the pool's mutex held by its caller. A dt of 0 lets no particle age or
      // slow down, so velocities can serve as exact labels.
      std::lock_guard lock(pool.mutex);
      pool.update(0.0f);
    }
  });
  std::vector<std::thread> adders;
  for (int t = 0; t < kThreads; t++)
    adders.emplace_back([t] {
      for (int i = 0; i < kEach; i++) add(100, 0, _mm_setr_ps(float(t), float(i), 0, 0));
    });
  for (auto& a : adders) a.join();
  done = true;
  updater.join();
  // With a life of 100 no slot is freed or reused, so the count must equal the adds: 4 * 5000 =
  // 20000.
  ASSERT_EQ(pool.items.num, kThreads * kEach);
  // Every record is whole: its velocity names its thread and index once.
  std::vector<int> seen(kThreads * kEach, 0);
  for (const FxParticle& p : pool.items) {
    int t = int(lane(p.vel, 0)), i = int(lane(p.vel, 1));
    ASSERT_TRUE(t >= 0 && t < kThreads && i >= 0 && i < kEach);
    EXPECT_FLOAT_EQ(p.life, 100);
    seen[t * kEach + i]++;
  }
  for (int s : seen) ASSERT_EQ(s, 1);
}

TEST_F(ParticleTest, UpdateTaskAdvancesEverythingAndKillsItself) {
  add(1, 0, _mm_setr_ps(1, 0, 0, 0));
  add_blend_particle(_mm_setzero_ps(), _mm_setr_ps(0, 1, 0, 0), _mm_setzero_ps(), 1, 0, 1, 0, 0, 0, 32, 0, 1, nullptr,
                     nullptr, nullptr);
  // No scheduler owns the task here, so the test runs it once and deletes it. Creation step plus
  // update make 0.1 s of movement in both pools.
  MultiTask* task = update_common_fx(0.05f);
  EXPECT_STREQ((const char*)task->name, "update common fx");
  EXPECT_EQ(task->process(), MultiTask::KILL);
  delete task;
  EXPECT_NEAR(lane(glow_particles.items[0].pos, 0), 10.1f, 1e-5f);
  EXPECT_NEAR(lane(blend_particles.items[0].pos, 1), 0.1f, 1e-6f);
  reset_common_fx();
  EXPECT_EQ(glow_particles.items.num, 0);
  EXPECT_GE(glow_particles.items.cap, 10000);
}

}  // namespace
