// The universe mode: between worlds the module's universe screen shows the
// worlds; choosing one (the module sets should_close_game_menu with the
// universe's "enteredWorld" naming it) loads the world from the slot or, never
// visited or unreadable, generates it behind the loading screen, saves it and
// plays. Leaving a world saves it and comes back here.
#pragma once

#include "gameModes.h"
#include "universe.h"

class UniverseMode : public GameMode {
 public:
  void start(GameMode* prev) override;
  void finish(GameMode* next) override;
  void update(float dt) override;
  void beforeRender() override;
  void render(float t) override;
  void renderUI(float t) override;
  void aux() override {}
};
