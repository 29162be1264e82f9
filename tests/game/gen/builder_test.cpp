/*
 * Follows a game object from builder to stored entity. A GameObj holds one pointer per component
 * type, null where the component is absent, and copying it duplicates the components but not the
 * identity. Adding it to a GameObjWorldState places the components in one pool per type and
 * returns a GameObj_Stored, whose accessors look up the pool slots through the entity's row. The
 * last tests expand the QY_GAMEOBJ_COMPONENTS list, so a component added there is covered without
 * editing them.
 */
#include <gtest/gtest.h>

#include "gen/gameobjWorldState.h"

namespace {

TEST(GameObj, DefaultBuilderIsEmpty) {
  GameObj b;
  EXPECT_EQ(b.getId(), 0u);
  EXPECT_TRUE(b.empty());
  EXPECT_FALSE(b.scriptOwned);
  EXPECT_EQ(b.componentBits(), 0u);
  b.compWorldPortalEffect = new WorldPortalEffect;
  EXPECT_FALSE(b.empty());
  // Bit 43 is the highest in use, as the 44 components take bits 0 to 43. The cast is needed
  // because shifting a 32-bit int that far is undefined.
  EXPECT_EQ(b.componentBits(), uint64_t(1) << 43);
}

TEST(GameObj, DeepCopyResetsTheIdAndOwnsItsComponents) {
  GameObj src;
  src.id = 5;
  src.scriptOwned = true;
  src.compActor = new Actor;
  src.compActor->damageSound = "ouch";
  src.compActor->parts.push(GameObjId(9));
  src.compTransform = new Transform;
  src.compTransform->scl = 3.0f;
  // The copy starts unqueued, with id 0 and no script ownership. The checks below compare contents
  // first and then addresses: the string and the array must have their own storage, not just equal
  // values.
  GameObj copy(src);
  EXPECT_EQ(copy.id, 0u);
  EXPECT_FALSE(copy.scriptOwned);
  ASSERT_NE(copy.compActor, nullptr);
  EXPECT_NE(copy.compActor, src.compActor);
  EXPECT_STREQ(copy.compActor->damageSound, "ouch");
  EXPECT_NE(copy.compActor->damageSound.ptr(), src.compActor->damageSound.ptr());
  ASSERT_EQ(copy.compActor->parts.num, 1);
  EXPECT_NE(copy.compActor->parts.data, src.compActor->parts.data);
  EXPECT_EQ(copy.compTransform->scl, 3.0f);
  EXPECT_EQ(copy.componentBits(), src.componentBits());
  EXPECT_EQ(copy.compWeapon, nullptr);
  EXPECT_TRUE(is_low_address(copy.compTransform));  // components live on the engine heap
}

TEST(GameObj, ACopyAndItsSourceBecomeTwoEntities) {
  GameObjWorldState s(nullptr);
  GameObj src;
  src.id = 5;
  src.compHealth = new Health;
  GameObj copy(src);
  s.add(&src);
  // src keeps its preset id 5, but the copy arrives with id 0 and is given a fresh one, written
  // back into the builder.
  s.add(&copy);
  EXPECT_TRUE(s.hasEntity(5));
  EXPECT_GT(copy.id, 1u);
  EXPECT_NE(copy.id, 5u);
  EXPECT_NE(s.getGameObj(5).getHealth(), s.getGameObj(copy.id).getHealth());
}

TEST(GameObjStored, AccessorsPointIntoThePools) {
  GameObjWorldState s(nullptr);
  GameObj b;
  b.compActor = new Actor;
  b.compActor->baseSpeed = 8.0f;
  b.compTransform = new Transform;
  b.compTransform->pos = make_vec4(1, 2, 3, 1);
  GameObj_Stored h = s.add(&b);
  ASSERT_NE(h.getActor(), nullptr);
  // The row holds pool indexes, not pointers: here row[1] is the Actor's slot and row[2] the
  // Transform's.
  EXPECT_EQ(h.getActor(), &s.poolActor[int(h.row[1])]);
  EXPECT_EQ(h.getTransform(), &s.poolTransform[int(h.row[2])]);
  EXPECT_EQ(h.getActor()->getBaseSpeed(), 8.0f);
  EXPECT_EQ(gety(h.getTransform()->getPos()), 2.0f);
  // The entity has its own Actor in the pool, apart from the builder's.
  EXPECT_NE(h.getActor(), b.compActor);
  EXPECT_EQ(h.getWeapon(), nullptr);
  EXPECT_EQ(h.get<Weapon>(), nullptr);
  EXPECT_EQ(h.getState(), &s);
}

TEST(GameObjStored, ComponentlessEntityAnswersNullEverywhere) {
  GameObjWorldState s(nullptr);
  GameObj b;
  GameObj_Stored h = s.add(&b);
  EXPECT_EQ(h.getId(), b.id);
  EXPECT_FALSE(h.isRemoved());
// Expands to one check per component in the list, with the field and element entries expanding to
// nothing.
#define QY_EXPECT_NULL_C(N, ...) EXPECT_EQ(h.get##N(), nullptr) << #N;
  QY_GAMEOBJ_COMPONENTS(QY_EXPECT_NULL_C, QY_NOTHING_F, QY_NOTHING_E)
}

TEST(GameObjStored, EveryAccessorFindsItsComponent) {
  GameObjWorldState s(nullptr);
  GameObj b;
#define QY_NEW_C(N, ...) b.comp##N = new N;
  QY_GAMEOBJ_COMPONENTS(QY_NEW_C, QY_NOTHING_F, QY_NOTHING_E)
  GameObj_Stored h = s.add(&b);
  EXPECT_EQ(GameObjWorldState::classes[h.entityClass].count(), 44);
// This is the first entity in a new world, so each component must land in slot 0 of its pool. An
// accessor wired to the wrong pool would return a different address.
#define QY_EXPECT_SLOT_C(N, ...) EXPECT_EQ(h.get##N(), &s.pool##N[0]) << #N;
  QY_GAMEOBJ_COMPONENTS(QY_EXPECT_SLOT_C, QY_NOTHING_F, QY_NOTHING_E)
  s.remove(b.id);
// Removing the entity must release all its slots: slot 0 becomes the head of each pool's free
// list.
#define QY_EXPECT_FREE_C(N, ...) EXPECT_EQ(s.pool##N.freeHead, 0) << #N;
  QY_GAMEOBJ_COMPONENTS(QY_EXPECT_FREE_C, QY_NOTHING_F, QY_NOTHING_E)
}

}  // namespace
