/*
 * Checks entity components as C++ values: the order of their indices, which of them are raw bytes,
 * what a new one holds, and what copying or dropping one does. The later tests put builders into
 * world states; add copies the builder's components, so a counted record such as DebugStuffData or
 * SoundProxy gains a holder for the state's copy and loses it on removal. Two process-wide objects
 * are shared with other tests: game_rnd_seed, which is read but not reset, and broad_phase, which
 * is cleared before use.
 */
#include <gtest/gtest.h>

#include "gen/gameobjWorldState.h"

namespace {

TEST(Components, IndicesFollowByteOrderOfNames) {
  const char* names[] = {
#define QY_NAME_C(N, ...) N::NAME,
      QY_GAMEOBJ_COMPONENTS(QY_NAME_C, QY_NOTHING_F, QY_NOTHING_E)};
  ASSERT_EQ(std::size(names), 44u);
  // A strict less-than between neighbours proves both the order and that no name occurs twice.
  for (size_t i = 1; i < std::size(names); i++) EXPECT_LT(strcmp(names[i - 1], names[i]), 0) << names[i];
  // Byte order puts capitals before small letters, so IKSolver ('K') comes ahead of IdleSound
  // ('d'); an order that ignores case would swap 15 and 16.
  EXPECT_EQ(IKSolver::INDEX, 15);
  EXPECT_EQ(IdleSound::INDEX, 16);
  EXPECT_EQ(Transform::INDEX, 38);
  EXPECT_EQ(WorldPortalEffect::INDEX, 43);
}

TEST(Components, PlainOnesAreRawBytesAndOthersAreNot) {
  EXPECT_TRUE(std::is_trivially_copyable_v<Transform>);
  EXPECT_TRUE(std::is_trivially_destructible_v<Health>);
  EXPECT_TRUE(std::is_trivially_copyable_v<Steering>);
  EXPECT_FALSE(std::is_trivially_copyable_v<Actor>);
  EXPECT_FALSE(std::is_trivially_copyable_v<DebugStuff>);
  EXPECT_FALSE(std::is_trivially_destructible_v<Spell>);
}

TEST(Components, DefaultsFromTheTable) {
  Actor actor;
  PhysBody body;
  Weapon weapon;
  MapArrow arrow;
  PlayerInput input;
  LightPillarEffect pillar;
  Sensor sensor;
  StoredMana mana;
  EXPECT_EQ(actor.getMoveType(), 1);
  EXPECT_EQ(actor.getSwimAccelMul(), 0.25f);
  EXPECT_EQ(getw(actor.getTargetPos()), 1.0f);
  EXPECT_EQ(body.flags, 126u);
  EXPECT_EQ(body.proxy, -1);
  EXPECT_EQ(body.getCollMask(), 0xffffffffu);
  EXPECT_EQ(getz(weapon.getLocalDir()), 1.0f);
  EXPECT_EQ(getw(weapon.getLocalDir()), 0.0f);
  EXPECT_EQ(weapon.getRange(), 512.0f);
  EXPECT_EQ(arrow.getColor().u, 0x88881111u);
  EXPECT_EQ(input.getSpellSlot(), -1);
  for (int t : pillar.trails.id) EXPECT_EQ(t, -1);
  EXPECT_FALSE(sensor.get2D());
  EXPECT_TRUE(mana.getClaimable());
  EXPECT_EQ(SpellObjectEffect().marker, 0u);
  EXPECT_GE(sizeof(SpellObjectEffect), 4u);
}

TEST(Components, RandomDefaultsTakeOneStepOfTheSharedGenerator) {
  struct Case {
    const char* name;
    float (*make)();
  } cases[] = {
      {"Building", [] { return Building().seed; }},
      {"LightPillarEffect", [] { return LightPillarEffect().seed; }},
      {"WaterSourceEffect", [] { return WaterSourceEffect().getAngle(); }},
      {"Steering", [] { return Steering().noiseOffset; }},
  };
  for (const Case& c : cases) {
    uint64_t state = game_rnd_seed.load();
    // frand advances the local copy, so the shared seed must end at the same value if the
    // constructor draws exactly once.
    uint64_t expectState = state;
    float u = RndGen::frand(expectState);
    float got = c.make();
    EXPECT_EQ(game_rnd_seed.load(), expectState) << c.name;
    // Steering stretches the draw around zero: u = 0.25 gives (0.5 - 1) * 100 = -50. The others
    // keep u as it is.
    float want = strcmp(c.name, "Steering") == 0 ? (2.0f * u - 1.0f) * 100.0f : u;
    EXPECT_EQ(got, want) << c.name;
  }
}

TEST(Components, CopyIsDeepForStringsAndLists) {
  Spell s;
  s.setTitle("Fireball");
  s.setId("fire");
  Spell copy(s);
  EXPECT_STREQ(copy.getTitle(), "Fireball");
  // Equal text would also hold for a shared buffer, so the pointers have to differ too.
  EXPECT_NE(copy.title.ptr(), s.title.ptr());
  Perception p;
  PercEvent e;
  e.type = 4;
  p.events.push(e);
  Perception pc(p);
  ASSERT_EQ(pc.events.num, 1);
  EXPECT_EQ(pc.events[0].type, 4);
}

TEST(Components, DebugStuffRecordIsSharedAcrossClones) {
  GameObjWorld world;
  GameObjWorldState* a = new GameObjWorldState(&world);
  world.addState(a);
  GameObj b;
  b.compDebugStuff = new DebugStuff;
  b.compDebugStuff->data->debugName = "probe";
  GameObjId id = a->add(&b).getId();
  DebugStuffData* record = a->getGameObj(id).getDebugStuff()->data;
  EXPECT_EQ(record, b.compDebugStuff->data);
  EXPECT_EQ(record->refCount, 2);  // the builder and the pool copy
  GameObjWorldState* clone = new GameObjWorldState(*a);
  world.addState(clone);
  EXPECT_EQ(clone->getGameObj(id).getDebugStuff()->data, record);
  EXPECT_EQ(record->refCount, 3);
  record->setDebugName("renamed");
  EXPECT_STREQ(a->getGameObj(id).getDebugStuff()->data->getDebugName(), "renamed");
  delete a;
  // Left are the builder b and the clone's copy; removing the entity from the clone then leaves b
  // alone.
  EXPECT_EQ(record->refCount, 2);
  clone->remove(id);
  EXPECT_EQ(record->refCount, 1);
}

TEST(Components, SoundProxyIsFreedWithItsLastReference) {
  GameObjWorldState s(nullptr);
  GameObj b;
  b.compSoundSource = new SoundSource;
  b.compSoundSource->proxyData = new SoundProxy;
  GameObjId id = s.add(&b).getId();
  SoundProxy* proxy = b.compSoundSource->proxyData;
  EXPECT_EQ(proxy->refCount, 2);
  s.remove(id);
  // The builder still holds the proxy, which is why its count can be read after the removal.
  EXPECT_EQ(proxy->refCount, 1);
}

TEST(Components, ACopiedBodyHoldsItsProxyOnceMore) {
  broad_phase.clear();
  CollProxyData first;
  // Assigning body.proxy below does not count a holder, so this 1 stands for body itself.
  first.refCount = 1;
  for (int i = 0; i < 4; i++) broad_phase.addProxy(make_vec4(0, 0, 1, 1), first);
  PhysBody body;
  body.proxy = 3;
  {
    PhysBody copy(body);
    EXPECT_EQ(broad_phase.getProxyData(3)->refCount, 2);
  }
  EXPECT_EQ(broad_phase.getProxyData(3)->refCount, 1);
  EXPECT_FALSE(broad_phase.nodes[3].isFree);
}

}  // namespace
