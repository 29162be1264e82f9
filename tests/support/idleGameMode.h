// A game mode that does nothing, for the modes a test or benchmark only
// switches between.
#pragma once

#include "gameModes.h"

struct IdleGameMode : GameMode {
  void start(GameMode*) override {}
  void finish(GameMode*) override {}
  void update(float) override {}
  void beforeRender() override {}
  void render(float) override {}
  void renderUI(float) override {}
  void aux() override {}
};
