// A fixture for the scene's step driver and modes on the real task system:
// a game-object world whose module double clones cur_state into new_state as
// its whole step, with a player that has a Transform, a Moving and a
// PlayerInput. Every test starts with no mode, no states and neutral input.
#pragma once

#include <gtest/gtest.h>

#include "gen/gameobjWorldState.h"
#include "gen/gameobjWorldState.h"

struct WorldDouble {
  GameObjWorld world;
  int steps = 0;  // world steps the module double ran
};
extern WorldDouble* world_double;

class SceneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // A first state in cur_state and render_state_1 holding the local player.
  GameObjWorldState* startWorld(__m128 playerPos, __m128 playerVel);
  // One step as the main loop runs it: start, then wait.
  void step();
  // Deletes every state of the world and forgets the pointers.
  void clearWorld();
  GameObj_Stored player() { return cur_state->getGameObj(local_player_id); }

  WorldDouble world;
  GameObjId local_player_id;
};

float lane_of(__m128 v, int i);
