/*
 * Tests how a GameObjWorldState stores, finds, removes, queues and clones entities, and how a
 * GameObjWorld keeps its list of states. Entities go in through builders, are looked up by id, and
 * live as rows in one table per class, each row holding the id and then the pool slots of the
 * components. Many checks read those rows, pools and queues directly, so a change of layout shows
 * up here as well as a change of behaviour. Fatal cases run through EXPECT_EXIT in a child
 * process, so the state in the test itself goes on unchanged.
 */
#include "gen/gameobjWorldState.h"

#include <gtest/gtest.h>

namespace {

using ::testing::ExitedWithCode;

// A builder with a Transform at x = `x` and, when asked, a Moving.
GameObj* make_builder(float x, bool moving = false) {
  GameObj* b = new GameObj;
  b->compTransform = new Transform;
  b->compTransform->pos = make_vec4(x, 0, 0, 1);
  if (moving) b->compMoving = new Moving;
  return b;
}

// The builder is deleted straight after add, so the later checks also show that the state holds
// its own copy of the components.
GameObjId add_one(GameObjWorldState& s, float x, bool moving = false) {
  GameObj* b = make_builder(x, moving);
  GameObjId id = s.add(b).getId();
  delete b;
  return id;
}

// Reads through the handle's row, so the handle must be a current one and its class must have a
// Transform.
float x_of(const GameObj_Stored& h) { return getx(h.getTransform()->pos); }

TEST(WorldState, AddDrawsAnIdIntoTheBuilder) {
  GameObjWorldState s(nullptr);
  GameObj b;
  b.compTransform = new Transform;
  GameObj_Stored h = s.add(&b);
  // Drawn ids lie above 1, which lets other tests use 0 and 1 as ids that no entity has.
  EXPECT_GT(b.id, 1u);
  // The first word of a row is the entity's id; the words after it are component slots.
  EXPECT_EQ(h.row[0], b.id);
  EXPECT_EQ(h.getId(), b.id);
  EXPECT_EQ(h.state, &s);
  EXPECT_TRUE(s.hasEntity(b.id));
}

TEST(WorldState, AddingTheSameBuilderTwiceIsFatalUntilItGetsANewId) {
  GameObjWorldState s(nullptr);
  GameObj b;
  b.compHealth = new Health;
  s.add(&b);
  // The failing add happens in the child process, so s still holds one entity afterwards. The
  // builder kept the id from the first add, and that is what the assertion trips over.
  EXPECT_EXIT(s.add(&b), ExitedWithCode(100), "failed ASSERT\\(!hasEntity\\(e->id\\)\\)");
  GameObjId first = b.id;
  b.newId();
  s.add(&b);
  EXPECT_NE(b.id, first);
  EXPECT_TRUE(s.hasEntity(first));
  EXPECT_TRUE(s.hasEntity(b.id));
}

TEST(WorldState, AddOfNullIsFatal) {
  GameObjWorldState s(nullptr);
  EXPECT_EXIT(s.add(nullptr), ExitedWithCode(100), "failed ASSERT\\(e\\)");
}

TEST(WorldState, RemoveOfRowZeroMovesTheLastRowAndRemapsItsId) {
  GameObjWorldState s(nullptr);
  GameObjId ids[3] = {add_one(s, 10), add_one(s, 11), add_one(s, 12)};
  GameObj_Stored last = s.getGameObj(ids[2]);
  // With Transform as the only component, word 1 of the row is its slot in the pool.
  uint32_t slot = last.row[1];
  int c = last.entityClass;
  ASSERT_EQ(s.entities[c].num, 3);
  s.remove(ids[0]);
  EXPECT_FALSE(s.hasEntity(ids[0]));
  EXPECT_EQ(s.entities[c].num, 2);
  GameObj_Stored moved = s.getGameObj(ids[2]);
  // Rows stay dense: removing row 0 of 3 copies row 2 into the gap, and the id map must then point
  // ids[2] at row 0. Without the remap a lookup would read a row past the new count of 2.
  EXPECT_EQ(moved.row, s.entities[c].row(0));
  EXPECT_EQ(moved.row[1], slot);  // components stay where they were
  EXPECT_EQ(x_of(moved), 12.0f);
  EXPECT_EQ(x_of(s.getGameObj(ids[1])), 11.0f);
}

TEST(WorldState, RemoveOfTheLastRowMovesNothing) {
  GameObjWorldState s(nullptr);
  GameObjId a = add_one(s, 1), b = add_one(s, 2);
  // Row pointers can be compared here because removing the last row neither moves the other row
  // nor reallocates the table.
  uint32_t* rowA = s.getGameObj(a).row;
  s.remove(b);
  EXPECT_EQ(s.getGameObj(a).row, rowA);
  EXPECT_EQ(s.entityMap.size(), 1u);
}

TEST(WorldState, HandleIsStaleAfterASwapRemove) {
  GameObjWorldState s(nullptr);
  GameObjId first = add_one(s, 1);
  add_one(s, 2);
  GameObjId last = add_one(s, 3);
  // A handle keeps the row pointer it was made with. After the removal this one still points at
  // row 2 while the entity is in row 0, so code must look an id up again after any removal.
  GameObj_Stored earlier = s.getGameObj(last);
  s.remove(first);
  GameObj_Stored now = s.getGameObj(last);
  EXPECT_NE(earlier.row, now.row);
  EXPECT_EQ(now.row, s.entities[now.entityClass].row(0));
  EXPECT_EQ(x_of(now), 3.0f);
}

TEST(WorldState, RemovingAnAbsentOrRemovedIdChangesNothing) {
  GameObjWorldState s(nullptr);
  GameObjId a = add_one(s, 1);
  add_one(s, 2);
  s.remove(a);
  // Covers an id removed just before, the two low ids that are not drawn, and a high one not given
  // out here. The map stays at the one remaining entity.
  for (GameObjId id : {a, GameObjId(0), GameObjId(1), GameObjId(0xFFFFFF00)}) {
    s.remove(id);
    EXPECT_EQ(s.entityMap.size(), 1u);
  }
}

TEST(WorldState, LookupOfAbsentIdsGivesAnEmptyHandle) {
  GameObjWorldState s(nullptr);
  add_one(s, 1, true);
  for (unsigned id : {0u, 1u, 0xFFFFFF00u}) {
    GameObj_Stored h = s.getGameObj(id);
    EXPECT_EQ(h.row, nullptr);
    // Class 0 is also a valid class number, so the null row, not the class, marks an empty handle.
    // The getters must still work on it and give 0 or null.
    EXPECT_EQ(h.entityClass, 0);
    EXPECT_EQ(h.getId(), 0u);
    EXPECT_EQ(h.getTransform(), nullptr);
    EXPECT_EQ(h.getMoving(), nullptr);
    EXPECT_TRUE(h.isRemoved());
  }
}

TEST(WorldState, EntityByIndexChecksBothBounds) {
  GameObjWorldState s(nullptr);
  GameObjId a = add_one(s, 1);
  GameObjId b = add_one(s, 2);
  int c = s.getGameObj(a).entityClass;
  struct Case {
    int c, row;
    bool found;
  } cases[] = {{c, 0, true}, {c, 1, true}, {c, 2, false}, {c, -1, false}, {-1, 0, false}, {s.entities.num, 0, false}};
  for (const Case& k : cases) {
    // The handle is allocated for the caller, who must delete it; out of bounds the result is
    // null, which delete accepts.
    GameObj_Stored* h = s.getEntityByIndexS(k.c, k.row);
    EXPECT_EQ(h != nullptr, k.found) << k.c << "," << k.row;
    delete h;
  }
  GameObj_Stored* h = s.getEntityByIndexS(c, 1);
  EXPECT_EQ(h->getId(), b);
  delete h;
}

TEST(WorldState, HasComponentReadsOnlyTheClassTable) {
  GameObjWorldState s(nullptr);
  GameObj b;
  b.compTransform = new Transform;
  int c = int(GameObjWorldState::getClass(&b));  // no entity of the class in any state
  // Read after getClass, which may itself have added the class; n is then the first number out of
  // range.
  int n = int(GameObjWorldState::numClasses.load());
  EXPECT_TRUE(s.hasTransform(c));
  EXPECT_FALSE(s.hasMoving(c));
  EXPECT_FALSE(s.hasTransform(-1));
  EXPECT_FALSE(s.hasTransform(n));
}

TEST(WorldState, RowTablesAppearForEveryClassUpToTheNewOne) {
  GameObjWorldState s(nullptr);
  GameObj plain;
  s.add(&plain);
  GameObj b;
  b.compWaterSourceEffect = new WaterSourceEffect;
  b.compSpinningTrails = new SpinningTrails;
  b.compGroundPlaced = new GroundPlaced;
  // If this set of components is new, the class table now outgrows the row tables s made when
  // plain was added, and the next add has to catch up.
  GameObjWorldState::getClass(&b);
  s.add(&b);
  EXPECT_EQ(uint32_t(s.entities.num), GameObjWorldState::numClasses.load());
  // A row takes 4 bytes for the id and 4 for each component: a class with three components has
  // rows of 16 bytes.
  for (int c = 0; c < s.entities.num; c++)
    EXPECT_EQ(s.entities[c].rowSize, 4 * (1 + GameObjWorldState::classes[c].count())) << c;
}

TEST(WorldState, NinthEntityGrowsTheTableAndACloneHasExactlyItsRows) {
  GameObjWorldState s(nullptr);
  int c = 0;
  for (int i = 0; i < 9; i++) {
    c = s.getGameObj(add_one(s, float(i))).entityClass;
    // The first entity gives room for 8 rows, and the ninth doubles it to 16.
    EXPECT_EQ(s.entities[c].cap, i < 8 ? 8 : 16);
  }
  GameObjWorldState clone(s);
  // The clone is sized by the row count, 9, not by the source's capacity of 16, so its next add to
  // this class has to grow the table.
  EXPECT_EQ(clone.entities[c].cap, 9);
  EXPECT_EQ(clone.entities[c].num, 9);
}

TEST(WorldState, CloneHoldsTheSameEntitiesInTheSameSlots) {
  GameObjWorldState s(nullptr);
  std::vector<GameObjId> ids;
  for (int i = 0; i < 6; i++) ids.push_back(add_one(s, float(i), i % 2 == 0));
  // Leaves an id that is absent and a freed slot, so the clone has to reproduce a state with gaps
  // and not just a freshly filled one.
  s.remove(ids[1]);
  s.stateInfo.time = 17;
  GameObjWorldState clone(s);
  EXPECT_EQ(clone.stateInfo.time, 17);
  for (GameObjId id : ids) {
    GameObj_Stored a = s.getGameObj(id), b = clone.getGameObj(id);
    // The removed id must be absent from both states; the rest of the loop applies only to living
    // entities.
    ASSERT_EQ(a.row == nullptr, b.row == nullptr);
    if (!a.row) continue;
    EXPECT_NE(a.row, b.row);
    // Equal bytes mean the same id and the same slot numbers. The slots can be copied as they are
    // because the clone's own pools keep each component at its old index.
    EXPECT_EQ(memcmp(a.row, b.row, size_t(s.entities[a.entityClass].rowSize)), 0);
    EXPECT_EQ(x_of(a), x_of(b));
    EXPECT_NE(a.getTransform(), b.getTransform());
  }
}

TEST(WorldState, AddScheduledAddsInQueueOrderAndDeletesTheBuilders) {
  GameObjWorldState s(nullptr);
  s.addScheduled();
  EXPECT_EQ(s.entityMap.size(), 0u);
  // The queue takes over the builders; addScheduled deletes them, so the test must not.
  for (int i = 0; i < 3; i++) s.toAdd.push(make_builder(float(i)));
  s.addScheduled();
  EXPECT_EQ(s.toAdd.num, 0);
  ASSERT_EQ(s.entityMap.size(), 3u);
  GameObj probe;
  probe.compTransform = new Transform;
  int c = int(GameObjWorldState::getClass(&probe));
  // The state was empty, so row r is the r-th builder pushed.
  for (int r = 0; r < 3; r++) {
    GameObj_Stored h = s.getGameObj(s.entities[c].row(r)[0]);
    EXPECT_EQ(x_of(h), float(r));
  }
}

TEST(WorldState, RemoveScheduledSkipsAbsentAndRepeatedIds) {
  GameObjWorldState s(nullptr);
  GameObjId a = add_one(s, 1), b = add_one(s, 2), c = add_one(s, 3);
  // Queues a twice and an id that is not present; the repeat finds its entity already gone and
  // must do no harm.
  for (GameObjId id : {a, GameObjId(0xFFFFFF00), a, c}) s.toRemove.push(id);
  // The handle reports a queued entity as removed although its row and components are still there.
  EXPECT_TRUE(s.getGameObj(a).isRemoved());
  EXPECT_FALSE(s.getGameObj(b).isRemoved());
  s.removeScheduled();
  EXPECT_EQ(s.toRemove.num, 0);
  EXPECT_FALSE(s.hasEntity(a));
  EXPECT_TRUE(s.hasEntity(b));
  EXPECT_FALSE(s.hasEntity(c));
}

TEST(WorldState, RemoveLaterQueuesNonZeroIdsUntilTheNextRemoveScheduled) {
  GameObjWorldState s(nullptr);
  GameObjId a = add_one(s, 1), b = add_one(s, 2);
  s.removeLater(GameObjId(0));
  s.removeLater(a);
  s.removeLater(a);
  // Id 0 is dropped, but a is queued twice: duplicates are not filtered here and are left for
  // removeScheduled to cope with.
  ASSERT_EQ(s.toRemove.num, 2);
  EXPECT_TRUE(s.isRemoved(a));
  EXPECT_FALSE(s.isRemoved(b));
  // Asked by id, 0 counts as not removed, whereas an empty handle reports itself as removed.
  EXPECT_FALSE(s.isRemoved(GameObjId(0)));
  EXPECT_TRUE(s.hasEntity(a));  // still present until the queue is applied
  s.removeScheduled();
  EXPECT_FALSE(s.hasEntity(a));
  // isRemoved by id answers only whether the id is waiting in the queue. Once the queue is applied
  // it is false again, so use hasEntity to ask whether an entity exists.
  EXPECT_FALSE(s.isRemoved(a));
  EXPECT_TRUE(s.hasEntity(b));
}

TEST(WorldState, CloneOwnsCopiesOfPendingBuilders) {
  GameObjWorldState s(nullptr);
  GameObj* pending = make_builder(5);
  // Draws the id before cloning, so that both copies carry the same one and the entity can be
  // found under it in either state.
  pending->newId();
  s.toAdd.push(pending);
  GameObjWorldState clone(s);
  ASSERT_EQ(clone.toAdd.num, 1);
  EXPECT_NE(clone.toAdd[0], pending);
  // Has to be read before addScheduled, which deletes the builder.
  GameObjId id = pending->id;
  EXPECT_EQ(clone.toAdd[0]->id, id);
  s.addScheduled();
  clone.addScheduled();  // each state frees only its own builder
  EXPECT_EQ(x_of(s.getGameObj(id)), 5.0f);
  EXPECT_EQ(x_of(clone.getGameObj(id)), 5.0f);
}

TEST(WorldState, CloneCopiesPendingRemovals) {
  GameObjWorldState s(nullptr);
  GameObjId a = add_one(s, 1), b = add_one(s, 2);
  s.removeLater(a);
  GameObjWorldState clone(s);
  EXPECT_TRUE(clone.isRemoved(a));
  clone.removeScheduled();
  EXPECT_FALSE(clone.hasEntity(a));
  EXPECT_TRUE(clone.hasEntity(b));
}

// Each component goes back to its own pool at the slot it held, also where an
// entity's components sit at different slots of their pools.
TEST(WorldState, RemoveReleasesEachComponentsOwnSlot) {
  GameObjWorldState s(nullptr);
  add_one(s, 1);
  GameObjId b = add_one(s, 2, true);
  GameObj_Stored h = s.getGameObj(b);
  // The distance from the start of the pool's array is the slot. The entities share the Transform
  // pool but only the second has a Moving, so its two slots differ.
  int transformSlot = int(h.getTransform() - s.poolTransform.data);
  int movingSlot = int(h.getMoving() - s.poolMoving.data);
  ASSERT_NE(transformSlot, movingSlot);
  s.remove(b);
  // A released slot becomes the head of its pool's free list, so the head tells which slot was
  // given back last. Releasing both components at one shared slot number would fail one of these
  // checks.
  EXPECT_EQ(s.poolTransform.freeHead, transformSlot);
  EXPECT_EQ(s.poolMoving.freeHead, movingSlot);
}

TEST(WorldState, DestroyingAStateDeletesItsPendingBuilders) {
  int refs = 0;
  {
    GameObjWorldState s(nullptr);
    GameObj* b = new GameObj;
    b->compSoundSource = new SoundSource;
    b->compSoundSource->proxyData = new SoundProxy;
    SoundProxy* proxy = b->compSoundSource->proxyData;
    s.toAdd.push(b);
    GameObjWorldState clone(s);
    // Read while both states are alive; when the block ends the builders go, and the proxy with
    // them.
    refs = proxy->refCount;
  }
  EXPECT_EQ(refs, 2);  // the clone's builder shares the proxy; both freed without a leak
}

TEST(World, StatesLeaveTheListInTheirDestructor) {
  // The states are allocated with new because the world deletes those still listed when it is
  // destroyed.
  GameObjWorld* w = new GameObjWorld;
  GameObjWorldState* a = new GameObjWorldState(w);
  w->addState(a);
  // The copy takes its world from a, which is what lets its destructor find it in w's list.
  GameObjWorldState* b = new GameObjWorldState(*a);
  w->addState(b);
  GameObjWorldState* c = new GameObjWorldState(w);
  w->addState(c);
  delete b;
  // Taking out the middle state closes the gap and keeps the order of the others.
  ASSERT_EQ(w->states.num, 2);
  EXPECT_EQ(w->states[0], a);
  EXPECT_EQ(w->states[1], c);
  delete w;  // deletes c, then a
}

TEST(World, NullStateAndUnlistedStateAreFatal) {
  GameObjWorld w;
  EXPECT_EXIT(w.addState(nullptr), ExitedWithCode(100), "failed ASSERT\\(s\\)");
  EXPECT_EXIT(
      {
        GameObjWorldState unlisted(&w);
      },
      ExitedWithCode(100), "failed ASSERT\\(i!=-1\\)");
}

}  // namespace

namespace {

TEST(WorldState, RebuiltIdMapFindsEveryRow) {
  GameObjWorldState s(nullptr);
  std::vector<GameObjId> ids;
  for (int i = 0; i < 12; i++) ids.push_back(add_one(s, float(i), i % 3 == 0));
  s.remove(ids[4]);
  // Recorded after the removal, which may have moved a row; the removed id contributes a null.
  std::vector<uint32_t*> rows;
  for (GameObjId id : ids) rows.push_back(s.getGameObj(id).row);
  // Empties only the id map; the rows stay, and each holds its id in its first word, so the map
  // can be rebuilt from them.
  s.entityMap.clear();
  EXPECT_FALSE(s.hasEntity(ids[0]));
  s.rebuildEntityMap();
  EXPECT_EQ(s.entityMap.size(), 11u);
  // 12 entities less one leaves 11. The removed id must again give a null row, and the others the
  // very rows they had before.
  for (size_t i = 0; i < ids.size(); i++) EXPECT_EQ(s.getGameObj(ids[i]).row, rows[i]) << i;
}

}  // namespace
