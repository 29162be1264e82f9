/*
 * Checks that cloning a world state adds a successor one time step later, with its own land block
 * whose heights have moved toward their targets. Blocks come from a test allocator installed in
 * the game object function table, and the fixture owns them.
 */
#include "cloneWorldState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gen/gameobjFuncTable.h"
#include "hmData/hmData.h"

namespace {

// The allocator is a plain function pointer and cannot carry the fixture with it, so it reaches
// the fixture's list through this pointer.
std::vector<std::unique_ptr<EarthseaData>>* made_blocks = nullptr;

EarthseaData* test_alloc_earthsea() {
  made_blocks->push_back(std::make_unique<EarthseaData>());
  EarthseaData* b = made_blocks->back().get();
  std::fill(b->hmap, b->hmap + HMAP_CELLS, -77.0f);  // whatever an older state left
  std::fill(b->targetHmap, b->targetHmap + HMAP_CELLS, -77.0f);
  return b;
}

class CloneStep : public ::testing::Test {
 protected:
  std::vector<std::unique_ptr<EarthseaData>> blocks;
  void SetUp() override {
    made_blocks = &blocks;
    gameobj_func_table.alloc_earthsea = test_alloc_earthsea;
  }
  void TearDown() override {
    gameobj_func_table.alloc_earthsea = nullptr;
    // The pool is emptied while the blocks still exist; they are freed later, with the fixture.
    earthsea_pool.clear();
    made_blocks = nullptr;
  }
};

TEST_F(CloneStep, ListsTheNextStateOneStepOnWithItsLandMoved) {
  GameObjWorld world;
  auto* cur = new GameObjWorldState(&world);
  world.addState(cur);
  cur->stateInfo.time = 9;
  EarthseaData* src = cur->getEarthsea()->data;
  for (int i = 0; i < HMAP_CELLS; i++) {
    src->hmap[i] = 0.0f;
    // Targets repeat 0 to 7, so cell 4095 has target 7 and must rise, while cell 8 has target 0
    // and must stay.
    src->targetHmap[i] = float(i & 7);
    src->surface[i].color = uint32_t(i);
  }
  GameObjWorldState* next = clone_world_state(cur);
  ASSERT_EQ(world.states.num, 2);
  EXPECT_EQ(world.states[1], next);
  EXPECT_EQ(next->stateInfo.time, 10);
  EXPECT_EQ(cur->stateInfo.time, 9);
  EarthseaData* es = next->getEarthsea()->data;
  EXPECT_EQ(HeightmapData::hmap, es->hmap);
  EXPECT_EQ(HeightmapData::target_hmap, es->targetHmap);
  EXPECT_EQ(HeightmapData::surface, es->surface);
  EXPECT_EQ(memcmp(es->targetHmap, src->targetHmap, HMAP_CELLS * sizeof(float)), 0);
  EXPECT_EQ(memcmp(es->surface, src->surface, sizeof es->surface), 0);
  for (int i : {1, 7, 4095, HMAP_CELLS - 1}) {  // every cell written, each moved toward its target
    EXPECT_GT(es->hmap[i], 0.0f) << i;
    EXPECT_LT(es->hmap[i], src->targetHmap[i]) << i;
  }
  EXPECT_EQ(es->hmap[8], 0.0f);  // already at its target
}

TEST_F(CloneStep, StateWithoutABlockIsFatal) {
  GameObjWorldState cur(nullptr);
  gameobj_func_table.alloc_earthsea = nullptr;
  // The clone runs in a child process, so its exit does not end the test run.
  EXPECT_EXIT(clone_world_state(&cur), ::testing::ExitedWithCode(100), "failed ASSERT\\(es\\)");
}

}  // namespace
