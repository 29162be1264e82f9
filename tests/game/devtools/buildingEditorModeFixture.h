// The editor as the current game mode, stepped by the scene's step driver on
// a world double, over a terrain block.
#pragma once

#include <memory>

#include "buildingEditorMode.h"
#include "gen/gameobjFuncTable.h"
#include "hmData.h"
#include "mtask/multiTask.h"
#include "sceneFixture.h"
#include "terrainBlock.h"

// The step's clone of the terrain as the program's: as the step begins it reads
// the newest terrain into the other block, and a task of the step, which only
// the main thread runs, makes that one the newest.
struct TerrainCloneDouble {
  static inline EarthseaData* blocks[2] = {};
  static inline MultiTask* (*entities)() = nullptr;

  static MultiTask* step() {
    EarthseaData* next = HeightmapData::hmap == blocks[0]->hmap ? blocks[1] : blocks[0];
    *next = *(next == blocks[0] ? blocks[1] : blocks[0]);
    auto* task = new FuncTask(
        "terrain clone double",
        [next](FuncTask*) {
          HeightmapData::setBlock(next);
          return MultiTask::KILL;
        },
        main_thread_id);
    task->addSub(entities());
    return task;
  }
};

class BuildingEditorModeTest : public SceneTest {
 protected:
  TerrainBlock terrain;
  std::unique_ptr<EarthseaData> spare = std::make_unique<EarthseaData>();
  BuildingEditorMode& mode = *static_cast<BuildingEditorMode*>(building_editor_mode);

  void SetUp() override {
    SceneTest::SetUp();
    startWorld(make_vec4(0, 0, 0, 1), make_vec4(0, 0, 0, 0));
    mode.tool = EditTiles;
    mode.hoverValid = false;
  }
  void TearDown() override {
    set_game_mode(nullptr);
    HeightmapData::setBlock(terrain.block.get());
    SceneTest::TearDown();
  }
  // From now on each step clones the terrain into the spare block and back.
  void cloneTerrainEachStep() {
    TerrainCloneDouble::blocks[0] = terrain.block.get();
    TerrainCloneDouble::blocks[1] = spare.get();
    TerrainCloneDouble::entities = gameobj_func_table.update_gameobj;
    gameobj_func_table.update_gameobj = TerrainCloneDouble::step;
  }
  // A 2 x 2 block of tiles with its corners 1.5 high at (3..4, 3..4).
  void drawBlock() {
    mode.scheme->reset(0, 0, 0, 0);
    for (int z = 3; z < 5; z++)
      for (int x = 3; x < 5; x++) mode.scheme->setCell(x, z, BuildingCell(1u << 3));
    for (int z = 3; z <= 5; z++)
      for (int x = 3; x <= 5; x++) mode.scheme->setHeight(x, z, 1.5f);
  }
  float land(int x, int z) { return terrain->hmap[hmap_index(x, z)]; }
  // The block the terrain double made the newest.
  EarthseaData& newest() { return HeightmapData::hmap == terrain->hmap ? *terrain.block : *spare; }
  // The editor entered on the world made, a tile placed at (10, 4), which
  // drains the sea beside the ground (see make_world), and undone.
  void editOnce() {
    set_game_mode(building_editor_mode);
    drawBlock();
    mode.scheme->trim();  // cells 3..4, corners 3..5
    mode.clearUndo();
    mode.rebuildWorld = true;
    step();
    mode.pushUndo(ActionTiles);
    mode.scheme->setCell(10, 4, BuildingCell(1u << 3));
    mode.rebuildWorld = true;
    step();
    mode.undo();
    step();
  }
};
