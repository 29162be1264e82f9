/*
 * Exercises the small accessors of the world-state components one at a time, on components built
 * in the test rather than through a running game. Many cases sit in small tables of input and
 * expected value, aimed at limits such as zero maxima, negative mass and full-circle cones. The
 * mana setters, the shared debug record and the sound proxy go further: there a call on one object
 * must show in another.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fmod_studio.h"
#include "gen/gameobjWorldState.h"

namespace {

TEST(ComponentMethods, PhysBodyFlagsStartAsTheDefaultSet) {
  PhysBody b;
  EXPECT_TRUE(b.getLandColl());
  EXPECT_TRUE(b.getFluidColl());
  EXPECT_TRUE(b.getObjPushed());
  EXPECT_TRUE(b.getLandPushed());
  EXPECT_TRUE(b.getWaterPushed());
  EXPECT_TRUE(b.getLavaPushed());
  EXPECT_FALSE(b.getDisabled());
  EXPECT_FALSE(b.getIgnoreObstacle());
  b.setDisabled(true);
  b.setLandColl(false);
  b.setIgnoreObstacle(true);
  // The default set is 126, bits 1 to 6. Clearing land collision takes off 2, disabling adds 1 and
  // ignoring obstacles adds 128, giving 253.
  EXPECT_EQ(b.flags, 126u - 2u + 1u + 128u);
  b.clearCollFlags(1 | 4);
  // The mask starts with all bits set; clearing 1 and 4 removes 5, leaving 0xfffffffa.
  EXPECT_EQ(b.getCollMask(), 0xfffffffau);
}

TEST(ComponentMethods, SetMassStoresTheInverse) {
  struct Case {
    // Zero and negative masses give an inverse of 0, so there is no division by zero; 4 gives
    // 0.25.
    float m, inv;
  } cases[] = {{0, 0}, {-1, 0}, {4, 0.25f}, {0.5f, 2}};
  for (const Case& c : cases) {
    PhysBody b;
    b.setMass(c.m);
    EXPECT_EQ(b.getInvMass(), c.inv) << c.m;
  }
}

TEST(ComponentMethods, ConeAnglesStoreTheHalfAngleCosine) {
  struct Case {
    // The angle is the full opening, so 90 degrees stores cos 45. At 360 and 400 the stored value
    // is -2, below every real cosine, so a greater-than test would pass in any direction.
    float degrees, cosine;
  } cases[] = {{360, -2}, {400, -2}, {90, 0.70710678f}, {0, 1}, {180, 0}};
  for (const Case& c : cases) {
    Perception p;
    Weapon w;
    p.setConeAngle(c.degrees);
    w.setConeAngle(c.degrees);
    EXPECT_NEAR(p.coneCos, c.cosine, 1e-6f) << c.degrees;
    EXPECT_NEAR(w.getConeCos(), c.cosine, 1e-6f) << c.degrees;
  }
}

TEST(ComponentMethods, HealthSetMaxRescalesCurrent) {
  struct Case {
    // Current keeps its share of the maximum: 5 of 10 becomes 10 of 20. With an old maximum of 0
    // there is no share to keep, and 5 stays 5.
    float cur, max, newMax, wantCur;
  } cases[] = {{5, 10, 20, 10}, {5, 0, 20, 5}, {3, 3, 1, 1}};
  for (const Case& c : cases) {
    Health h;
    h.setCur(c.cur);
    h.max = c.max;
    h.setMax(c.newMax);
    EXPECT_EQ(h.getCur(), c.wantCur);
    EXPECT_EQ(h.getMax(), c.newMax);
  }
}

TEST(ComponentMethods, AliveDeadAndRatios) {
  Health h;
  EXPECT_TRUE(h.isAlive());
  h.setCur(0);
  EXPECT_TRUE(h.isDead());
  EXPECT_FALSE(h.isAlive());
  h.setCur(0.5f);
  EXPECT_EQ(h.ratio(), 0.5f);
  h.max = 0;
  EXPECT_EQ(h.ratio(), 0.0f);  // no division by a zero maximum
  CasterMana m;
  m.setCur(0.25f);
  EXPECT_EQ(m.ratio(), 0.25f);
  m.setMax(0);
  EXPECT_EQ(m.ratio(), 0.0f);
}

TEST(ComponentMethods, SmallPredicates) {
  Burnable b;
  EXPECT_FALSE(b.isBurning());
  // A burn time of 0 already counts as burning; the default does not.
  b.burnTime = 0;
  EXPECT_TRUE(b.isBurning());
  TreeFoliage t;
  t.leafLevel = 0.999f;
  EXPECT_FALSE(t.getFoliage());
  t.leafLevel = 1.0f;
  EXPECT_TRUE(t.getFoliage());
  t.setFoliage(false);
  EXPECT_EQ(t.leafLevel, 0.0f);
  EXPECT_EQ(t.growth, 0.0f);
  t.setFoliage(true);
  EXPECT_EQ(t.growth, 0.5f);
  Spell s;
  EXPECT_FALSE(s.hasCooldown());
  s.setCooldown(2);
  EXPECT_TRUE(s.hasCooldown());
  Weapon w;
  EXPECT_TRUE(w.canShoot());
  w.cooldownLeft = 0.1f;
  EXPECT_FALSE(w.canShoot());
}

TEST(ComponentMethods, IdleSoundMaxPeriodLowersTheDelay) {
  struct Case {
    float delay, maxPeriod, wantDelay;
  } cases[] = {{5, 2, 2}, {1, 2, 1}};
  for (const Case& c : cases) {
    IdleSound s;
    s.setDelay(c.delay);
    // The period is an upper limit on the delay: 5 falls to 2, while 1 is left alone.
    s.setMaxPeriod(c.maxPeriod);
    EXPECT_EQ(s.getDelay(), c.wantDelay);
    EXPECT_EQ(s.getMaxPeriod(), c.maxPeriod);
  }
}

TEST(ComponentMethods, ActorParts) {
  Actor a;
  a.parts.push(GameObjId(7));
  a.parts.push(GameObjId(9));
  struct Case {
    int i;
    uint32_t id;
  } cases[] = {{-1, 0}, {0, 7}, {1, 9}, {2, 0}};
  for (const Case& c : cases) EXPECT_EQ(a.getPart(c.i), c.id) << c.i;
  EXPECT_EQ(a.getPartCount(), 2);
  a.setSpeedMul(2);
  EXPECT_EQ(a.getAverageSpeed(), 10.0f);
}

TEST(ComponentMethods, SingleBallCollider) {
  SingleBallCollider c;
  EXPECT_EQ(c.getRadius(), 1.0f);
  // The centre is passed with w 0 and comes back with w 1, as a point.
  c.setBall(make_vec4(1, 2, 3, 0), 4);
  __m128 centre = c.getCenter();
  EXPECT_EQ(getx(centre), 1.0f);
  EXPECT_EQ(getz(centre), 3.0f);
  EXPECT_EQ(getw(centre), 1.0f);
  EXPECT_EQ(c.getRadius(), 4.0f);
}

TEST(ComponentMethods, MapIconAngle) {
  MapIcon m;
  m.setAngle(float(M_PI / 2));
  EXPECT_NEAR(m.dirCos, 0.0f, 1e-6f);
  EXPECT_NEAR(m.dirSin, 1.0f, 1e-6f);
}

TEST(ComponentMethods, StoredManaMarksTheStateForARecount) {
  GameObjWorldState s(nullptr);
  StoredMana m;
  s.stateInfo.needManaRecalc = false;
  m.setAmount(m.getAmount(), s);  // unchanged, still marked
  EXPECT_TRUE(s.stateInfo.getNeedManaRecalc());
  s.stateInfo.needManaRecalc = false;
  m.setOwner(GameObjId(5), s);
  EXPECT_TRUE(s.stateInfo.needManaRecalc);
  EXPECT_EQ(m.getOwner(), 5u);
}

TEST(ComponentMethods, DebugStuffNames) {
  DebugStuff d;
  EXPECT_STREQ(d.getName(), "");
  d.setName("tree");
  DebugStuff copy(d);
  // Copies share one record, so renaming the copy renames the original too.
  copy.setName("oak");
  EXPECT_STREQ(d.getName(), "oak");
  drop_ref(copy.data);  // a component without a record
  EXPECT_STREQ(copy.getName(), "");
  // Without a record the name is dropped silently, and the record d still holds keeps oak.
  copy.setName("ignored");
  EXPECT_STREQ(d.getName(), "oak");
}

TEST(ComponentMethods, SensorAndPerceptionCounts) {
  Sensor s;
  s.contacts.push(3);
  EXPECT_EQ(s.getNumContacts(), 1);
  Perception p;
  p.events.push(PercEvent());
  p.events.push(PercEvent());
  EXPECT_EQ(p.percEventCount(), 2);
}

// Copies share one proxy, so every state sees the one instance's state.
TEST(ComponentMethods, SoundSourceIsPlayingInEveryStateButStopped) {
  SoundSource none;
  EXPECT_FALSE(none.isPlaying());
  SoundSource s;
  s.proxyData = new SoundProxy;
  EXPECT_FALSE(s.isPlaying());  // a proxy without an instance
  FMOD::Studio::EventInstance instance;
  s.proxyData->instance = &instance;
  SoundSource clone(s);
  struct Case {
    FMOD_STUDIO_PLAYBACK_STATE state;
    bool playing;
  } cases[] = {{FMOD_STUDIO_PLAYBACK_PLAYING, true},  {FMOD_STUDIO_PLAYBACK_SUSTAINING, true},
               {FMOD_STUDIO_PLAYBACK_STARTING, true}, {FMOD_STUDIO_PLAYBACK_STOPPING, true},
               {FMOD_STUDIO_PLAYBACK_STOPPED, false}};
  for (const Case& c : cases) {
    instance.state = c.state;
    EXPECT_EQ(s.isPlaying(), c.playing) << c.state;
    EXPECT_EQ(clone.isPlaying(), c.playing) << c.state;
  }
}

TEST(StateInfo, TimeInSeconds) {
  StateInfo i;
  EXPECT_TRUE(i.getNeedManaRecalc());
  // Time is counted in steps of a twentieth of a second: 30 / 20 = 1.5.
  i.setTime(30);
  EXPECT_DOUBLE_EQ(i.getTimeSec(), 1.5);
}

}  // namespace
