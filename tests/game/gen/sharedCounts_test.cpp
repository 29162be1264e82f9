// Proxies and ball colliders are shared by every state's copy of their owner and
// counted: cloning adds a holder, destroying one takes it away, the last frees.
#include <gtest/gtest.h>

#include "ballCollider.h"
#include "broadPhase.h"
#include "gen/gameobjWorldState.h"
#include "misc/qy_heapStats.h"

namespace {

CollProxyData first_holder() {
  CollProxyData d;
  d.obj = 5;
  d.user = 0xBEEF;
  d.refCount = 1;
  return d;
}

int count_of(int proxy) { return broad_phase.getProxyData(proxy)->refCount; }

template <class C>
void check_proxy_counts(C* GameObj::*slot) {
  broad_phase.clear();
  int proxy = broad_phase.addProxy(make_vec4(1, 1, 2, 2), first_holder());
  GameObj* b = new GameObj;
  (b->*slot) = new C;
  (b->*slot)->proxy = proxy;
  auto* older = new GameObjWorldState(nullptr);
  older->add(b);
  EXPECT_EQ(count_of(proxy), 2);
  delete b;
  EXPECT_EQ(count_of(proxy), 1);
  auto* newer = new GameObjWorldState(*older);
  EXPECT_EQ(count_of(proxy), 2);
  delete older;
  EXPECT_EQ(count_of(proxy), 1);
  EXPECT_FALSE(broad_phase.nodes[proxy].isFree);
  EXPECT_EQ(broad_phase.getProxyData(proxy)->user, 0xBEEF) << "the caller's half is never touched";
  delete newer;
  EXPECT_TRUE(broad_phase.nodes[proxy].isFree) << "the last holder removes the proxy";
}

TEST(SharedCounts, ProxiesOfBodiesAndSensors) {
  check_proxy_counts(&GameObj::compPhysBody);
  check_proxy_counts(&GameObj::compSensor);
}

// One round: a collider held by a builder, a state and its clone, all dropped.
void collider_round(BallCollider*& seen) {
  __m128 pts[3] = {make_vec4(0, 0, 0, 1), make_vec4(4, 0, 0, 1), make_vec4(0, 0, 4, 1)};
  GameObj* b = new GameObj;
  b->compRigidCollider = new RigidCollider;
  b->compRigidCollider->collider = seen = create_ball_collider(GenSlice<__m128>(pts, 3), 2, 5);
  auto* older = new GameObjWorldState(nullptr);
  older->add(b);
  delete b;
  auto* newer = new GameObjWorldState(*older);
  EXPECT_EQ(seen->refCount, 2);
  delete older;
  EXPECT_EQ(seen->refCount, 1);
  delete newer;
}

TEST(SharedCounts, ASharedColliderIsFreedWithItsLastHolder) {
  BallCollider* seen = nullptr;
  collider_round(seen);  // the first round registers the entity class for good
  int64_t before = heap_thread_live_blocks();
  collider_round(seen);
  EXPECT_EQ(heap_thread_live_blocks(), before) << "the collider and its balls are freed";
}

}  // namespace
