// Component operations that reach the renderer's registries, the sound layer
// and the trail table.
#include <gtest/gtest.h>
#include <physfs.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "gen/gameobjWorldState.h"
#include "misc/qy_random.h"
#include "pcloud.h"
#include "pcloudRender.h"
#include "physfsScratch.h"
#include "sound.h"
#include "trailFx.h"

namespace {

// A cloud of n points on the x axis with size 1, registered nowhere.
PointCloud* line_cloud(int n) {
  auto* c = new PointCloud;
  int pos = c->addChannel(CH_posi, 12), size = c->addChannel(CH_size, 4);
  // Both channels must be added before the stride is used to size the data; the offsets pos and
  // size locate each value within a point.
  c->updateCommonChannelOffsets();
  c->numPoints = n;
  c->data.resize(n * c->stride);
  for (int i = 0; i < n; i++) {
    float p[3] = {float(i), 0, 0}, s = 1.0f;
    memcpy(&c->data[i * c->stride + pos], p, 12);
    memcpy(&c->data[i * c->stride + size], &s, 4);
  }
  return c;
}

TEST(ComponentLinks, ColliderIsSharedPerCloudAndBallCount) {
  PointCloud* cloud = line_cloud(12);
  RigidCollider a, b, other, none;
  a.numBalls = 3;
  a.buildCollider(cloud);
  ASSERT_NE(a.collider, nullptr);
  EXPECT_EQ(cloud->collider, a.collider);  // cached in the empty slot
  EXPECT_EQ(a.collider->refCount, 2);
  b.numBalls = 3;
  b.buildCollider(cloud);
  EXPECT_EQ(b.collider, a.collider);  // shared
  EXPECT_EQ(a.collider->refCount, 3);
  other.numBalls = 4;
  other.buildCollider(cloud);
  ASSERT_NE(other.collider, nullptr);
  EXPECT_NE(other.collider, a.collider);
  EXPECT_EQ(other.collider->balls.num, 4);
  EXPECT_EQ(other.collider->refCount, 1);  // another count: the cache keeps the first
  EXPECT_EQ(cloud->collider, a.collider);
  BallCollider* held = a.collider;
  a.buildCollider(cloud);  // already set: nothing
  EXPECT_EQ(held->refCount, 3);
  none.numBalls = 0;
  none.buildCollider(cloud);
  none.numBalls = 2;
  none.buildCollider(nullptr);
  EXPECT_EQ(none.collider, nullptr);
  // The cache's reference is given up by hand before the cloud goes; a and b are still holding the
  // shape at this point.
  cloud->collider->delRef();
  cloud->collider = nullptr;
  delete cloud;
}

// Clouds without points, positions or sizes (republished so under a model that
// keeps them) give no shape and cache nothing; the component may try again.
TEST(ComponentLinks, CloudsWithoutPointsOrSizesGiveNoCollider) {
  PointCloud noPoints, noSizes, noPositions;
  PointCloud* empty = line_cloud(0);
  // Cloning an empty cloud leaves noPoints with both channels and no points, unlike the other two,
  // which have two points but lack a channel.
  noPoints.clone(*empty);
  delete empty;
  noSizes.addChannel(CH_posi, 12);
  noPositions.addChannel(CH_size, 4);
  for (PointCloud* c : {&noSizes, &noPositions}) {
    c->updateCommonChannelOffsets();
    c->numPoints = 2;
    c->data.resize(2 * c->stride);
    c->data.zeroFill();
  }
  struct Case {
    const char* name;
    PointCloud* cloud;
  } cases[] = {{"no points", &noPoints}, {"no sizes", &noSizes}, {"no positions", &noPositions}};
  for (const Case& c : cases) {
    RigidCollider rc;
    rc.numBalls = 2;
    rc.buildCollider(c.cloud);
    EXPECT_EQ(rc.collider, nullptr) << c.name;
    EXPECT_EQ(c.cloud->collider, nullptr) << c.name;
  }
  PointCloud* fixed = line_cloud(4);
  // Cloning a cloud of four points into noPoints gives it points again; the earlier failure left
  // nothing cached, so a new build succeeds.
  noPoints.clone(*fixed);
  RigidCollider rc;
  rc.numBalls = 2;
  rc.buildCollider(&noPoints);
  ASSERT_NE(rc.collider, nullptr);
  EXPECT_EQ(rc.collider->balls.num, 2);
  noPoints.collider->delRef();
  noPoints.collider = nullptr;
  delete fixed;
}

// Clouds that no file holds give placeholder models, which need no device.
class ModelRefs : public PhysfsScratch {
 protected:
  // The registries outlive a test, so they are emptied here, before the base class does its own
  // teardown.
  void TearDown() override {
    pcloud_rigid.clear();
    pcloud_spline.clear();
    PhysfsScratch::TearDown();
  }
};

TEST_F(ModelRefs, SetModelGrabsAgainOnlyWhenAModelWasHeld) {
  RigidModel fresh;
  // With no model held, setModel records the name and loads nothing; grabModel then fetches the
  // model.
  fresh.setModel("tree");
  EXPECT_STREQ(fresh.modelName.ptr(), "tree");
  EXPECT_EQ(fresh.model, nullptr);
  fresh.grabModel();
  ASSERT_NE(fresh.model, nullptr);
  PCloudModel* tree = fresh.model;
  EXPECT_EQ(tree->refCount, 1);
  // A model is held now, so the new name is grabbed at once and the reference to the old one is
  // dropped.
  fresh.setModel("rock");
  ASSERT_NE(fresh.model, nullptr);
  EXPECT_NE(fresh.model, tree);
  EXPECT_STREQ(fresh.model->name.ptr(), "rock");
  EXPECT_EQ(tree->refCount, 0);
  fresh.setModel(nullptr);
  EXPECT_STREQ(fresh.modelName.ptr(), "");
  EXPECT_EQ(fresh.model, nullptr);
}

TEST_F(ModelRefs, ClonesHoldAReferenceUntilTheLastIsDestroyed) {
  auto* a = new RigidModel;
  a->modelName = "tree";
  a->grabModel();
  PCloudModel* tree = a->model;
  // Each copy adds a reference, and it makes no difference that the original is destroyed first:
  // the count goes from 3 to 1, then to 0.
  auto* b = new RigidModel(*a);
  auto* c = new RigidModel(*b);
  EXPECT_EQ(tree->refCount, 3);
  delete a;
  delete c;
  EXPECT_EQ(tree->refCount, 1);
  delete b;
  EXPECT_EQ(tree->refCount, 0);
  // Dropping the last reference does not remove the model; the sweep takes out those with a count
  // of zero, after which the name is no longer found.
  pcloud_rigid.sweepReleasedModels();
  EXPECT_EQ(pcloud_rigid.findModel("tree"), nullptr);
  SplineModel s;
  s.modelName = "vine";
  s.grabModel();
  ASSERT_NE(s.model, nullptr);
  EXPECT_EQ(pcloud_rigid.findModel("vine"), nullptr);  // the spline registry's
  EXPECT_EQ(pcloud_spline.findModel("vine"), s.model);
  s.setModel("vine2");
  EXPECT_EQ(pcloud_spline.findModel("vine2"), s.model);
  s.model = nullptr;  // the registry's clear deletes it
}

TEST(ComponentLinks, UnknownIconGivesMinusOne) {
  MapIcon icon;
  icon.iconId = 5;
  icon.setIcon("no such icon");
  EXPECT_EQ(icon.iconId, -1);
  EXPECT_STREQ(icon.icon.ptr(), "no such icon");
  icon.setAngle(0.5f);
  EXPECT_FLOAT_EQ(icon.dirCos, cosf(0.5f));
  EXPECT_FLOAT_EQ(icon.dirSin, sinf(0.5f));
}

TEST(ComponentLinks, TrailsStopKeepingIdsAndKillOnce) {
  reset_trails();
  SpinningTrails s;
  for (int& id : s.trails.id) id = add_trail_fx(make_vec4(1, 2, 3, 1), vzero(), make_vec4(0, 0.1f, 0, 0), 1, 0, 0xffffffffu);
  int first = s.trails.id[0], second = s.trails.id[1];
  // Stopping marks the trails but keeps the handles, so killTrails can still reach them; killing
  // ends the trails and sets each handle to -1.
  s.stopTrails();
  EXPECT_EQ(s.trails.id[0], first);
  EXPECT_TRUE(trail_table[first].stopping);
  EXPECT_TRUE(trail_table[second].stopping);
  s.killTrails();
  EXPECT_EQ(s.trails.id[0], -1);
  EXPECT_EQ(s.trails.id[1], -1);
  EXPECT_FALSE(trail_table[first].isAlive());
  EXPECT_FALSE(trail_table[second].isAlive());
  // A new trail may take a slot just freed. Handles left in place would let the second killTrails
  // end a trail that belongs to something else.
  int reused = add_trail_fx(make_vec4(1, 2, 3, 1), vzero(), vzero(), 1, 0, 0xffffffffu);
  s.killTrails();  // the handles are gone: the new trail lives on
  EXPECT_TRUE(trail_table[reused].isAlive());
  WorldPortalEffect portal;
  portal.trails.id[4] = reused;
  portal.stopTrails();
  EXPECT_TRUE(trail_table[reused].stopping);
  EXPECT_EQ(portal.trails.id[4], reused);
  reset_trails();
}

TEST(ComponentLinks, RandomizeDrawsFiveTimesAndEachDrawingConstructorOnce) {
  struct Draws {
    float u, s1, s2, s3, phase;
  };
  game_rnd_seed = 12345;
  // A second generator starts from the same seed and is stepped by the test, giving the values
  // that randomize must have drawn.
  std::atomic<uint64_t> copy{12345};
  // Braced initialisers are evaluated from left to right, so the five draws happen in the order of
  // the fields.
  Draws d{RndGen::frand(copy), RndGen::frandSigned(copy), RndGen::frandSigned(copy), RndGen::frandSigned(copy),
          RndGen::frand(copy)};
  SpinningTrails s;
  s.randomize();
  EXPECT_EQ(game_rnd_seed.load(), copy.load());
  // The three signed draws form an axis that is normalised here, and u times pi is the half angle;
  // the quaternion is axis times sine, with the cosine in w.
  float len = sqrtf(d.s3 * d.s3 + d.s2 * d.s2 + d.s1 * d.s1);
  float half = d.u * 3.14159265f;
  EXPECT_NEAR(getx(s.rotation), d.s3 / len * sinf(half), 1e-6f);  // x is the third signed draw
  EXPECT_NEAR(getz(s.rotation), d.s1 / len * sinf(half), 1e-6f);
  EXPECT_NEAR(getw(s.rotation), cosf(half), 1e-6f);
  EXPECT_EQ(s.phase, d.phase);
  // The unary plus turns each lambda into a plain function pointer, giving the list elements one
  // common type.
  for (auto make : {+[] { delete new Building; }, +[] { delete new Steering; }, +[] { delete new LightPillarEffect; }}) {
    uint64_t before = game_rnd_seed.load();
    make();
    // Stepping a copy of the earlier seed once must land on the same state, so each constructor
    // draws exactly once.
    std::atomic<uint64_t> one{before};
    RndGen::frand(one);
    EXPECT_EQ(game_rnd_seed.load(), one.load());
  }
}

class SoundSources : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("qy_soundsrc_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "sound");
    std::ofstream(dir / "sound/main.bank") << "QYBANK 1\nevent event:/sound/wind\nevent event:/sound/hum\n";
    if (PHYSFS_isInit()) PHYSFS_deinit();
    ASSERT_TRUE(PHYSFS_init(nullptr));
    ASSERT_TRUE(PHYSFS_mount(dir.c_str(), nullptr, 1));
    init_fmod();
  }
  void TearDown() override {
    // Sounds are stopped while the system still exists; the pointer is cleared after the release
    // so that it does not dangle.
    stop_3d_sounds();
    fmod_system->release();
    fmod_system = nullptr;
    PHYSFS_deinit();
    std::filesystem::remove_all(dir);
  }
};

FMOD_STUDIO_PLAYBACK_STATE state_of(const SoundProxy* p) {
  FMOD_STUDIO_PLAYBACK_STATE st = FMOD_STUDIO_PLAYBACK_STOPPED;
  p->instance->getPlaybackState(&st);
  return st;
}

TEST_F(SoundSources, PlayStopAndSharedClones) {
  SoundSource src;
  src.play("wind", make_vec4(1, 2, 3, 1));
  ASSERT_TRUE(src.isPlaying());
  SoundProxy* wind = src.proxyData;
  src.play("no such sound", vzero());
  EXPECT_EQ(src.proxyData, wind);  // the old sound stays
  {
    SoundSource clone(src);  // one sound, shared
    EXPECT_EQ(clone.proxyData, wind);
    EXPECT_EQ(wind->refCount, 2);
    // Stopping the clone gives up its own reference only, yet the sound fades for both, because
    // they share one instance.
    clone.stop();
    EXPECT_EQ(clone.proxyData, nullptr);
    EXPECT_EQ(wind->refCount, 1);
    EXPECT_EQ(state_of(wind), FMOD_STUDIO_PLAYBACK_STOPPING);  // fading out, for the state that still holds it
    fmod_system->update();
    EXPECT_FALSE(src.isPlaying());
  }
  src.play("hum", vzero());
  EXPECT_NE(src.proxyData, nullptr);
  EXPECT_TRUE(src.isPlaying());
  SoundProxy* hum = src.proxyData;
  // The instance is remembered directly because stop() lets go of the proxy, which may be gone
  // when the state is read.
  FMOD::Studio::EventInstance* humInstance = hum->instance;
  src.stop();
  EXPECT_EQ(src.proxyData, nullptr);
  FMOD_STUDIO_PLAYBACK_STATE st;
  humInstance->getPlaybackState(&st);
  EXPECT_EQ(st, FMOD_STUDIO_PLAYBACK_STOPPING);
  src.stop();  // nothing held: nothing to do
}

}  // namespace
