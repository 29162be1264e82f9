// A small world for behaviour nodes: one state that is new_state, on flat land,
// with entities made from builders and perception events between them.
#pragma once

#include <gtest/gtest.h>

#include "gen/gameobjWorldState.h"
#include "terrainBlock.h"
#include "worldScriptFixture.h"

class BehaviorWorld : public WorldScriptTest {
 protected:
  TerrainBlock terrain;
  GameObjWorldState* state = nullptr;

  void SetUp() override {
    WorldScriptTest::SetUp();
    state = new GameObjWorldState(nullptr);
    new_state = state;
    setGround(10.0f, 0.0f);
  }
  void TearDown() override {
    new_state = nullptr;
    delete state;
    WorldScriptTest::TearDown();
  }

  void setGround(float height, float depth) {
    for (int i = 0; i < HMAP_CELLS; i++) {
      HeightmapData::hmap[i] = height;
      HeightmapData::water_cell(i).setDepth(int64_t(depth * DEPTH_SCALE));
    }
  }

  // Adds the builder's entity; the builder is consumed.
  GameObjId add(GameObj* b) {
    GameObjId id = state->add(b).getId();
    delete b;
    return id;
  }
  GameObj_Stored get(GameObjId id) { return state->getGameObj(id); }

  static Transform* transform_at(__m128 pos) {
    auto* t = new Transform;
    t->pos = pos;
    return t;
  }
  static PercEvent presence(GameObjId obj, float imp = 1.0f) {
    PercEvent e;
    e.type = 0x73657270;
    e.obj = obj;
    e.imp = imp;
    e.fof = 0.0f;
    return e;
  }
};
