/*
 * Follows the terrain block that a world state takes through gameobj_func_table and hands to
 * earthsea_pool when destroyed, then checks the raw words of terrain cells. The TerrainBlock
 * fixture plays the allocating side: it installs test_alloc_earthsea, which draws from the pool
 * before making a new block, and it owns the blocks made. Pool and table are process-wide, so
 * SetUp and TearDown reset what the tests use. The other tests cover the table's layout, the event
 * queue, signed depths, wrapping coordinates and bit fields.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "gen/gameobjEventQueue.h"
#include "gen/gameobjFuncTable.h"
#include "gen/gameobjWorldState.h"

namespace {

// The module's side: blocks from the pool first, new ones otherwise; every block
// it ever made is freed when the fixture ends.
std::vector<std::unique_ptr<EarthseaData>>* made_blocks = nullptr;

// Takes the block at the pool's end, so the one returned last is reused first, with its old
// contents. A plain function has no access to the fixture, hence the made_blocks pointer, which
// must be set before a call.
EarthseaData* test_alloc_earthsea() {
  if (earthsea_pool.num) {
    EarthseaData* b = earthsea_pool[earthsea_pool.num - 1];
    earthsea_pool.erase(earthsea_pool.num - 1, 1);
    return b;
  }
  made_blocks->push_back(std::make_unique<EarthseaData>());
  return made_blocks->back().get();
}

class TerrainBlock : public ::testing::Test {
 protected:
  // Growing this vector moves the pointers, not the blocks, so addresses already handed out stay
  // valid.
  std::vector<std::unique_ptr<EarthseaData>> blocks;

  void SetUp() override {
    made_blocks = &blocks;
    earthsea_pool.clear();
    gameobj_func_table.alloc_earthsea = test_alloc_earthsea;
  }
  void TearDown() override {
    gameobj_func_table.alloc_earthsea = nullptr;
    // States local to a test body have returned their blocks by now. The pool must forget them
    // before the fixture frees them, or it would keep dangling pointers.
    earthsea_pool.clear();
    made_blocks = nullptr;
  }

  static void paint_surface(EarthseaData* b, uint32_t seed) {
    for (int i = 0; i < HMAP_CELLS; i++) {
      // Both colours depend on the seed and the cell, so a stale surface or a shifted copy shows
      // up; building depends on the cell alone.
      b->surface[i].color = seed + i;
      b->surface[i].topColor = seed ^ i;
      b->surface[i].building = uint32_t(i) * 2654435761u;
    }
  }
  static bool same_surface(const EarthseaData* a, const EarthseaData* b) {
    return memcmp(a->surface, b->surface, sizeof a->surface) == 0;
  }
};

TEST(GameObjFuncTable, HoldsEveryEntryOnceInBindingOrder) {
  EXPECT_EQ(GAMEOBJ_FUNC_COUNT, 183);
  std::set<std::string> names(gameobj_func_names, gameobj_func_names + GAMEOBJ_FUNC_COUNT);
  // A set drops duplicates, so an equal size proves the names distinct.
  EXPECT_EQ(names.size(), size_t(GAMEOBJ_FUNC_COUNT));
  EXPECT_STREQ(gameobj_func_names[0], "is_gatherer_cheat_active");
  EXPECT_STREQ(gameobj_func_names[GAMEOBJ_FUNC_COUNT - 1], "bind_gameobj");
  // The slot of a name sits at that name's position.
  int i = 0;
  while (std::string(gameobj_func_names[i]) != "alloc_earthsea") i++;
  GameObjFuncTable table;
  table.alloc_earthsea = test_alloc_earthsea;
  void* const* slots = reinterpret_cast<void* const*>(&table);
  // Reading the table as an array of pointers ties member order to name order: with one member
  // set, only the slot at its name's position may be non-null.
  for (int k = 0; k < GAMEOBJ_FUNC_COUNT; k++) EXPECT_EQ(slots[k] != nullptr, k == i) << gameobj_func_names[k];
}

TEST_F(TerrainBlock, StateTakesABlockAndHandsItToThePoolLast) {
  auto* s = new GameObjWorldState(nullptr);
  EarthseaData* block = s->getEarthsea()->data;
  ASSERT_NE(block, nullptr);
  // The pool is empty here, so this is a second, new block. It is pushed first, and the state's
  // own block must land behind it.
  EarthseaData* other = test_alloc_earthsea();
  earthsea_pool.push(other);
  delete s;
  ASSERT_EQ(earthsea_pool.num, 2);
  EXPECT_EQ(earthsea_pool[0], other);
  EXPECT_EQ(earthsea_pool[1], block);
}

TEST_F(TerrainBlock, CloneCopiesOnlyTheSurfaceIntoAFreshBlock) {
  GameObjWorldState src(nullptr);
  EarthseaData* a = src.getEarthsea()->data;
  paint_surface(a, 7);
  a->hmap[5] = 3.5f;
  src.stateInfo.time = 41;
  GameObjWorldState clone(src);
  EarthseaData* b = clone.getEarthsea()->data;
  ASSERT_NE(b, a);
  EXPECT_TRUE(same_surface(a, b));
  EXPECT_EQ(b->hmap[5], 0.0f);  // heights are the step's to write
  EXPECT_EQ(clone.stateInfo.time, 41);
}

TEST_F(TerrainBlock, CloneIntoARecycledBlockHasTheSourceSurface) {
  EarthseaData* old;
  {
    GameObjWorldState gone(nullptr);
    old = gone.getEarthsea()->data;
    paint_surface(old, 99);
  }
  GameObjWorldState src(nullptr);  // takes the recycled block
  ASSERT_EQ(src.getEarthsea()->data, old);
  paint_surface(src.getEarthsea()->data, 5);
  {
    // The pool is empty again, so this state gets a new block and returns it painted with 1234.
    // The clone then picks it up, and the check fails if any cell keeps its old paint.
    GameObjWorldState gone(nullptr);
    paint_surface(gone.getEarthsea()->data, 1234);
  }
  GameObjWorldState clone(src);
  EXPECT_TRUE(same_surface(clone.getEarthsea()->data, src.getEarthsea()->data));
}

TEST_F(TerrainBlock, WorldDeletesItsStatesLastAddedFirst) {
  auto* w = new GameObjWorld;
  std::vector<EarthseaData*> order;
  for (int i = 0; i < 3; i++) {
    auto* s = new GameObjWorldState(w);
    w->addState(s);
    order.push_back(s->getEarthsea()->data);
  }
  delete w;
  ASSERT_EQ(earthsea_pool.num, 3);
  // Blocks enter the pool as their states are deleted, so slot 0 holds the block of the state
  // added last, order[2].
  for (int i = 0; i < 3; i++) EXPECT_EQ(earthsea_pool[i], order[2 - i]);
}

TEST(TerrainBlockUnbound, StateWithoutAModuleHasNoBlockAndReturnsNone) {
  earthsea_pool.clear();
  { GameObjWorldState s(nullptr); EXPECT_EQ(s.getEarthsea()->data, nullptr); }
  EXPECT_EQ(earthsea_pool.num, 0);
}

TEST(GameObjEventQueue, StartsEmptyAndUnlocked) {
  EXPECT_EQ(gameobj_event_queue.num, 0);
  EXPECT_TRUE(gameobj_event_queue_mutex.try_lock());
  // A successful try_lock takes the mutex, so it has to be released again.
  gameobj_event_queue_mutex.unlock();
}

// Raw cell words against the fields they hold.
TEST(TerrainCells, WaterWordsReadAsSignedDepthAndKeepTheirFoam) {
  // The low 24 bits are a signed depth in steps of 1/8192, the top byte is foam. 0x12ffe000 has
  // 0xffe000 below, which is -8192 or -1.0, and foam 0x12.
  struct Case {
    uint32_t word;
    int depth;
    float depthf;
    uint32_t foam;
  } cases[] = {
      {0xffffffu, -1, -1.0f / 8192, 0},      {0xabffffffu, -1, -1.0f / 8192, 0xab},
      {8192u, 8192, 1.0f, 0},                {0x7fffffu, (1 << 23) - 1, 1024.0f - 1.0f / 8192, 0},
      {0x800000u, -(1 << 23), -1024.0f, 0},  {0x12ffe000u, -8192, -1.0f, 0x12},
  };
  for (const Case& c : cases) {
    HeightmapData::Water w{c.word, 0, 0};
    EXPECT_EQ(w.depth(), c.depth) << std::hex << c.word;
    EXPECT_EQ(w.depthf(), c.depthf) << std::hex << c.word;
    EXPECT_EQ(w.foam(), c.foam) << std::hex << c.word;
  }
  HeightmapData::Water lava{0x5affffffu, 0, 0};
  // Depth goes from -1 to 0. Adding 1 to the whole word would carry into the foam byte and give
  // 0x5b000000.
  lava.addDepth(1);
  EXPECT_EQ(lava.word, 0x5a000000u);  // dry, the foam byte kept
}

TEST(TerrainCells, CoordinatesWrapOnTheTorus) {
  struct Case {
    int x, z, sameX, sameZ;
  } cases[] = {{512, 0, 0, 0}, {0, -1, 0, 511}, {-1, 0, 511, 0}, {513, 1024 + 3, 1, 3}, {-512, -513, 0, 511}};
  // Both coordinates wrap at 512, negative ones too, so -1 becomes 511. For x = 513, z = 1027 the
  // cell is 1, 3 and the index 3 * 512 + 1 = 1537.
  for (const Case& c : cases) EXPECT_EQ(hmap_index(c.x, c.z), (c.sameZ << 9) | c.sameX) << c.x << "," << c.z;
}

TEST(TerrainCells, BuildingWordFieldsSitInTheirBits) {
  struct Case {
    uint32_t raw;
    uint32_t orientation, tile, top, side, upper;
  } cases[] = {
      {0x00000007u, 7, 0, 0, 0, 0},   {0x000003f8u, 0, 127, 0, 0, 0}, {0x0001fc00u, 0, 0, 127, 0, 0},
      {0x00fe0000u, 0, 0, 0, 127, 0}, {0xff000000u, 0, 0, 0, 0, 255}, {0x05020c0du, 5, 1, 3, 1, 5},
  };
  for (const Case& c : cases) {
    // From the lowest bit up the fields take 3, 7, 7, 7 and 8 bits. The last row sets them all at
    // once, so an overlap between neighbours would show.
    BuildingCell b(c.raw);
    EXPECT_EQ(b.orientation, c.orientation) << std::hex << c.raw;
    EXPECT_EQ(b.tile, c.tile) << std::hex << c.raw;
    EXPECT_EQ(b.topTexture, c.top) << std::hex << c.raw;
    EXPECT_EQ(b.sideTexture, c.side) << std::hex << c.raw;
    EXPECT_EQ(b.upper, c.upper) << std::hex << c.raw;
  }
  alignas(4) unsigned char raw[sizeof(HeightmapData::Surface)];
  // The pattern makes visible which members the constructor writes: the colours become 0, building
  // keeps 0xab in each byte.
  memset(raw, 0xab, sizeof raw);
  asm volatile("" : : "r"(raw) : "memory");  // the bytes are really there before construction
  auto& s = *new (raw) HeightmapData::Surface;
  EXPECT_EQ(s.color, 0u);
  EXPECT_EQ(s.topColor, 0u);
  EXPECT_EQ(s.building, 0xababababu);  // left as the allocation gave it
  s.building = 0x0002140du;
  // Marks go into the top byte: 1 | 4 = 5 turns 0x0002140d into 0x0502140d, while cell() still
  // reads the lower 24 bits unchanged.
  s.setMarks(MARK_OBJ | MARK_HOUSE);
  EXPECT_EQ(s.building, 0x0502140du);
  EXPECT_EQ(s.marks(), 5u);
  EXPECT_EQ(s.cell(), 0x02140du);
}

}  // namespace
