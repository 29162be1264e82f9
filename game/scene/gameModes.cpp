#include "gameModes.h"

#include <algorithm>

#include "cameraRise.h"
#include "freeCamera.h"
#include "gameMenuReturn.h"
#include "gameKeys.h"
#include "moduleState.h"
#include "gen/gameobjFuncTable.h"
#include "gen/gameobjWorldState.h"
#include "gen/gameobjWorldState.h"
#include "gen/worldSerial.h"
#include "input.h"
#include "keyBindings.h"
#include "mainLoop.h"
#include "misc/qy_profiler.h"
#include "postfx.h"
#include "frameDriver.h"
#include "sceneView.h"
#include "sky.h"
#include "stepDriver.h"
#include "hmRender.h"
#include "window.h"

namespace {
PlayGameMode play_mode_object;
DevGameMode dev_mode_object;
GameMenuMode game_menu_mode_object;

const float double_tap_time = 0.2f;
const uint32_t POSTFX_BLOCK_COLOR = 0xff4caf50;
const float bank_decay = 4;

GameObjFuncTable& module() { return gameobj_func_table; }

// So the module's tasks of this step see the current view direction.
void camera_matrix_step(float dt) { calc_free_cam_tm(&cur_view_itm, dt); }

int held(int button) { return button_state(button) ? 1 : 0; }

// A press of a dash button: a second press within the timer dashes in dir.
void dash_press(int button, float& timer, int dir) {
  if (!button_down(button)) return;
  dash_dir = timer > 0 ? dir : 0;
  timer = double_tap_time;
}

void write_player_input(PlayerInput& in) {
  in.moveX = float(held(B_right) - held(B_left));
  in.moveY = float(held(B_up) - held(B_down));
  in.moveZ = float(held(B_forward) - held(B_back) + dash_dir);
  in.yaw = freeCamHA, in.pitch = freeCamVA, in.roll = freeCamBank;
  in.turbo = dash_dir != 0 || button_state(B_turbo);
  in.lspell = !spells_ui_active && button_state(B_lspell);
  in.rspell = !spells_ui_active && button_state(B_rspell);
  in.spellSlot = in.spellSelection = -1;
  if (spell_selection_input == -1) return;
  in.spellSlot = spell_slot_selected;
  in.spellSelection = spell_selection_input;
  spell_selection_input = -1;
}
}  // namespace

void drop_input_events() {
  InputEvent e;
  while (getEvent(&e)) {
  }
}

void world_with_postfx(float t) {
  render_world(t);
  ProfilerBlock b("apply_postfx", POSTFX_BLOCK_COLOR);
  apply_postfx();
}

void add_step_task(MultiTask* task) { end_update_task.load(std::memory_order_acquire)->addSub(task); }

GameMode* cur_game_mode = nullptr;
GameMode* play_mode = &play_mode_object;
GameMode* dev_mode = &dev_mode_object;
GameMode* game_menu_mode = &game_menu_mode_object;
GameMode* warp_mode = nullptr;
GameMode* universe_mode = nullptr;
GameMode* generator_viewer_mode = nullptr;
GameMode* building_editor_mode = nullptr;

void set_game_mode(GameMode* mode) {
  GameMode* old = cur_game_mode;
  if (mode == old) return;
  if (old) old->finish(mode);
  cur_game_mode = mode;
  if (mode) mode->start(old);
}

void update_player_input(float dt) {
  dash_timer_forward = std::max(0.0f, dash_timer_forward - dt);
  dash_timer_back = std::max(0.0f, dash_timer_back - dt);
  freeCamBank *= std::max(0.0f, 1 - bank_decay * dt);
  if (!isAppActive) {
    mouse_look_active = shouldHideMouse = false;
    return;
  }
  dash_press(B_back, dash_timer_back, -1);
  dash_press(B_forward, dash_timer_forward, 1);
  if (!local_player || !cur_state) return;
  PlayerInput* in = cur_state->getGameObj(local_player).getPlayerInput();
  if (in) write_player_input(*in);
}

void PlayGameMode::start(GameMode* prev) {
  bool fromFreeCamera = prev && (prev == dev_mode || prev == showoff_mode);
  // Elsewhere the camera is where the last world or menu left it (a world just
  // loaded or generated keeps no camera place): the first frames would show
  // the land from there, under it or inside a hill, and sweep through it to
  // the player.
  if (!fromFreeCamera) follow_local_player();
  reset_fly_control();
  if (!fromFreeCamera || !local_player || !cur_state) return;
  if (Transform* t = cur_state->getGameObj(local_player).getTransform()) t->pos = freeCamPos;
}

void PlayGameMode::update(float dt) {
  store_prev_camera_state(dt);
  update_player_input(dt);
  camera_matrix_step(dt);
  handle_game_keys(true);
  // Escape opened the menu: this step's world task would move the world on
  // behind it after the menu's first frame.
  if (cur_game_mode != this) return;
  FuncTask* world = nullptr;
  if (!game_paused) {
    if (module().update_spells_ui) module().update_spells_ui(cur_state);
    update_sky(dt);
    world = new_update_world_task();
  }
  add_step_task(new EndPlayModeTask(world));
  // The step moves the player only in the state it builds, so the end-play
  // task will find it in cur_state where it is now: follow it at once, or the
  // frames drawn before that task ran would hold the camera at the last
  // step's place and the view would judder with the workers' timing.
  follow_local_player();
}

void PlayGameMode::beforeRender() {
  update_play_mouse_look(time_dt);
  drop_input_events();
}

void PlayGameMode::render(float t) { world_with_postfx(t); }

void PlayGameMode::renderUI(float t) {
  if (module().draw_spells_ui) module().draw_spells_ui(t);
}

void DevGameMode::start(GameMode*) { reset_cam_bank(); }

// A world made or loaded meanwhile (a reload of the world script) may have
// land or sea where the camera hangs.
void DevGameMode::update(float dt) {
  if (worldSeen != world_serial) {
    worldSeen = world_serial;
    raise_camera_out_of_terrain();
  }
  freeCamBank = freeCamBankPrev = 0;
  store_prev_camera_state(dt);
  update_free_cam_fly(dt);
  camera_matrix_step(dt);
  handle_game_keys(true);
  if (cur_game_mode != this) return;  // as in play: no step behind the mode switched to
  update_sky(dt);
  if (isAppActive && isMouseOver()) {
    Matrix44 m;
    calc_free_cam_tm(&m, 0);
    if (getKeyState(VK_LBUTTON) && module().on_devmode_click) module().on_devmode_click(freeCamPos, m.r[2]);
    if (getKeyState(VK_RBUTTON)) set_sun_dir(m.r[2], true);
  }
  if (!game_paused) add_step_task(new_update_world_task());
}

void DevGameMode::beforeRender() {
  update_free_cam_look(time_dt);
  drop_input_events();
}

void DevGameMode::render(float t) { world_with_postfx(t); }

void DevGameMode::renderUI(float t) {
  if (module().render_dev_world_map) module().render_dev_world_map(t);
}

GameMode* game_menu_return_mode() { return game_menu_mode_object.returnMode; }

void GameMenuMode::start(GameMode* prev) {
  returnMode = prev;
  worldSeen = world_serial;
  if (module().open_game_menu) module().open_game_menu();
}

void GameMenuMode::finish(GameMode*) {
  if (module().close_game_menu) module().close_game_menu();
}

// A world made behind the menu (a reload of the world script) is shown as the
// mode under the menu will show it, not from where the camera hung in the
// world before: in play at the new player, under the developer camera above
// the new land.
void GameMenuMode::showNewWorld() {
  if (worldSeen == world_serial) return;
  worldSeen = world_serial;
  if (returnMode == play_mode) follow_local_player();
  else if (returnMode == dev_mode) raise_camera_out_of_terrain();
}

void GameMenuMode::update(float dt) {
  showNewWorld();
  store_prev_camera_state(dt);
  handle_game_keys(true);
  camera_matrix_step(dt);
  if (module().update_game_menu) module().update_game_menu(dt);
  HeightmapRenderer::invalidate();
  shouldHideMouse = false;
  if (should_close_game_menu) set_game_mode(returnMode);
}

void GameMenuMode::beforeRender() {
  if (module().game_menu_before_render) module().game_menu_before_render();
}

// The world as it stood at the end of the last step, whatever t is; over the
// universe screen, the screen's own background, not the world just left.
void GameMenuMode::render(float t) {
  if (returnMode && returnMode == universe_mode) return universe_mode->render(t);
  world_with_postfx(0.05f);
}

void GameMenuMode::renderUI(float t) {
  if (module().draw_game_menu) module().draw_game_menu(t);
}
