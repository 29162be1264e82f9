// Game modes: exactly one is current. The step driver calls its `update` once
// per step; the frame driver calls `beforeRender`, `render` and `renderUI` once
// per rendered frame. One static object per mode class lives for the whole run;
// the exported pointers name them, and the game-logic module switches modes
// with `set_game_mode`. A mode's `start` runs once it is already current, so a
// `start` that switches again nests.
#pragma once

#include <cstdint>

#include "ecs/qy_entityId.h"

class GameMode {
 public:
  virtual void start(GameMode* prev) = 0;
  virtual void finish(GameMode* next) = 0;
  virtual void update(float dt) = 0;
  virtual void beforeRender() = 0;
  virtual void render(float t) = 0;
  virtual void renderUI(float t) = 0;
  virtual void renderDebug() {}
  virtual void aux() = 0;  // called by nobody
};

// Normal play: the camera follows the local player.
class PlayGameMode : public GameMode {
 public:
  void start(GameMode* prev) override;
  void finish(GameMode*) override {}
  void update(float dt) override;
  void beforeRender() override;
  void render(float t) override;
  void renderUI(float t) override;
  void aux() override {}
};

// The developer's free camera.
class DevGameMode : public GameMode {
  uint32_t worldSeen = 0;  // world_serial at the last step

 public:
  void start(GameMode* prev) override;
  void finish(GameMode*) override {}
  void update(float dt) override;
  void beforeRender() override;
  void render(float t) override;
  void renderUI(float t) override;
  void aux() override {}
};

// The in-game menu over the frozen world.
class GameMenuMode : public GameMode {
  uint32_t worldSeen = 0;  // world_serial at the last step
  void showNewWorld();

 public:
  GameMode* returnMode = nullptr;  // current when the menu opened

  void start(GameMode* prev) override;
  void finish(GameMode* next) override;
  void update(float dt) override;
  void beforeRender() override;
  void render(float t) override;
  void renderUI(float t) override;
  void aux() override {}
};

extern GameMode* cur_game_mode;  // null until the first switch
extern GameMode* play_mode;
extern GameMode* dev_mode;
extern GameMode* game_menu_mode;
extern GameMode* main_menu_mode;
extern GameMode* showoff_mode;
// Modes of later parts of the scene and of the developer tools: null until they exist.
extern GameMode* warp_mode;
extern GameMode* universe_mode;
extern GameMode* generator_viewer_mode;
extern GameMode* building_editor_mode;

// Nothing when mode is current; else old->finish(mode), the switch, mode->start(old).
void set_game_mode(GameMode* mode);

// What several modes share: the step's tasks go under end_update_task; the
// world drawn with post-processing; queued input events the mode ignores.
class MultiTask;
void add_step_task(MultiTask* task);
void world_with_postfx(float t);
void drop_input_events();

// The local player's controls, once per step, into its PlayerInput in cur_state.
void update_player_input(float dt);
