#include "mainMenu.h"

#include <atomic>

#include "freeCamera.h"
#include "gameKeys.h"
#include "gameplayModes.h"
#include "moduleState.h"
#include "gen/gameobjFuncTable.h"
#include "guiQueue.h"
#include "hmQueries.h"
#include "input.h"
#include "keyBindings.h"
#include "loadingScreen.h"
#include "mainLoop.h"
#include "showoffCamera.h"
#include "sky.h"
#include "stepDriver.h"
#include "universe.h"
#include "window.h"
#include "worldGeneration.h"
#include "worldScriptHost.h"

namespace {
MainMenuMode main_menu_mode_object;
ShowoffGameMode showoff_mode_object;

const float menu_eye_height = 5, menu_eye_square = 5;
const int showoff_leave_buttons[] = {B_left, B_right, B_forward, B_back, B_up, B_down, B_lspell, B_rspell};

// Set by the call that queues a chain, cleared when that chain opens the menu.
std::atomic<bool> main_menu_chain_pending{false};

GameObjFuncTable& module() { return gameobj_func_table; }

void call_module(gameobj_entry::Entry f) {
  if (f) f();
}

void drift_step(float dt) {
  update_showoff_camera(dt);
  update_sky(dt);
  add_step_task(new_update_world_task());  // the background world keeps living
}

// The menu's gameplay mode is opened on a worker while the generation's start
// task shows the loading screen; the generation itself runs after both.
void build_main_menu_world() {
  show_loading_screen = true;
  call_module(module().close_game_menu);
  release_universe_data();
  auto* init = new FuncTask("main menu main", [](FuncTask*) {
    init_world_script(main_menu_mode_id);
    return MultiTask::KILL;
  });
  auto* finish = new FuncTask(
      "main menu finish",
      [](FuncTask*) {
        // From the menu itself (a load that failed) the mode stays current, but
        // the menu was closed and the camera stands over the old world: start again.
        if (cur_game_mode == main_menu_mode)
          main_menu_mode->start(main_menu_mode);
        else
          set_game_mode(main_menu_mode);
        show_loading_screen = false;
        main_menu_chain_pending = false;
        return MultiTask::KILL;
      },
      main_thread_id);
  MultiTask* generate = do_generate_world("main_menu");
  // Without a generation task the menu opens over the world as it stands.
  (generate ? generate : finish)->addSub(init);
  finish->addSub(generate);
  finish->schedule();
}
}  // namespace

GameMode* main_menu_mode = &main_menu_mode_object;
GameMode* showoff_mode = &showoff_mode_object;

void go_to_main_menu() {
  if (main_menu_chain_pending.exchange(true)) return;
  run_when_safe(build_main_menu_world);
}

void MainMenuMode::start(GameMode*) {
  float top = getx(HeightmapData::calcSquareDepth(make_vec4(0, 0, 0, 1), menu_eye_square, true));
  freeCamPos = make_vec4(0, top + menu_eye_height, 0, 1);
  reset_showoff_camera();
  call_module(module().open_main_menu);
}

void MainMenuMode::finish(GameMode*) { call_module(module().close_game_menu); }

void MainMenuMode::update(float dt) {
  handle_game_keys(true);
  update_showoff_camera(dt);
  if (module().update_game_menu) module().update_game_menu(dt);
  update_sky(dt);
  add_step_task(new_update_world_task());
  if (should_close_game_menu) set_game_mode(universe_mode);
}

void MainMenuMode::beforeRender() {
  call_module(module().game_menu_before_render);
  render_showoff_camera(time_dt);
}

void MainMenuMode::render(float t) { world_with_postfx(t); }

void MainMenuMode::renderUI(float t) {
  if (module().draw_game_menu) module().draw_game_menu(t);
}

void ShowoffGameMode::start(GameMode*) { reset_showoff_camera(); }

void ShowoffGameMode::update(float dt) {
  for (int b : showoff_leave_buttons)
    if (button_down(b)) return set_game_mode(play_mode);
  handle_game_keys(true);
  drift_step(dt);
  shouldHideMouse = true;
}

// The attract view ignores the mouse: its travel would otherwise turn the
// camera at once when a key hands the view over to play.
void ShowoffGameMode::beforeRender() {
  drop_input_events();
  reset_raw_mouse_delta();
  render_showoff_camera(time_dt);
}

void ShowoffGameMode::render(float t) { world_with_postfx(t); }
