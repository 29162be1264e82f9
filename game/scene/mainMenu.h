// The main menu over a live, generated background world, and the attract view
// that hands over to play as soon as the player moves. Both drift the showoff
// camera. `go_to_main_menu` builds the menu world on the workers behind the
// loading screen and opens the menu once it stands.
#pragma once

#include "gameModes.h"

// Leaves whatever runs and opens the main menu, from any thread. A call made
// while an earlier call's chain has not opened the menu yet joins that chain.
void go_to_main_menu();

// The module's menu screens over the drifting camera.
class MainMenuMode : public GameMode {
 public:
  void start(GameMode* prev) override;
  void finish(GameMode* next) override;
  void update(float dt) override;
  void beforeRender() override;
  void render(float t) override;
  void renderUI(float t) override;
  void aux() override {}
};

// The drifting camera alone; a movement or spell button starts play.
class ShowoffGameMode : public GameMode {
 public:
  void start(GameMode* prev) override;
  void finish(GameMode*) override {}
  void update(float dt) override;
  void beforeRender() override;
  void render(float t) override;
  void renderUI(float) override {}
  void aux() override {}
};
