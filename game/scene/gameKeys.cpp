/*
 * Turns key presses into flipped global switches, mode changes and calls into the game-logic
 * module. The modes enter through handle_game_keys, which can pass on to handle_dev_keys, and that
 * reaches handle_world_keys in the developer mode or while Ctrl is held. A key may replace
 * cur_game_mode on the way, so a caller has to check it again before it goes on with its step.
 */
#include "gameKeys.h"

#include "appSettings.h"
#include "devTools.h"
#include "freeCamera.h"
#include "gameModes.h"
#include "moduleScreens.h"
#include "moduleState.h"
#include "gen/gameobjFuncTable.h"
#include "guiQueue.h"
#include "guiScreen.h"
#include "hmQueries.h"
#include "imageFiles.h"
#include "input.h"
#include "keyBindings.h"
#include "loadingScreen.h"
#include "misc/qy_fatal.h"
#include "misc/qy_messages.h"
#include "mtask/multiTask.h"
#include "sceneView.h"
#include "window.h"
#include "worldGeneration.h"

bool show_fps = false;
bool use_fog = true;
bool game_paused = false;
bool sound_event_logging = false;

namespace {
const int VK_SNAPSHOT = 0x2C;
const int VK_F1 = 0x70, VK_F2 = 0x71, VK_F3 = 0x72, VK_F5 = 0x74, VK_F6 = 0x75, VK_F7 = 0x76, VK_F12 = 0x7B;

void toggle(bool& flag) { flag = !flag; }

void call_module(gameobj_entry::Entry f) {
  // Table entries may be null, in which case the key does nothing.
  if (f) f();
}

// Deferred to the start of the next step, when no world task runs.
void regenerate_world() {
  run_when_safe([] {
    show_loading_screen = true;
    // Takes the loading screen down on the main thread. before_render_scene runs main-thread tasks
    // before it tests the flag, so this one gets its turn while the screen is still up.
    FuncTask* after = new FuncTask(
        "after gen",
        [](FuncTask*) {
          show_loading_screen = false;
          return MultiTask::KILL;
        },
        main_thread_id);
    // Generation is attached as a sub-task before scheduling, so that the screen stays until the
    // world is done.
    after->addSub(do_generate_world(cur_game_mode == main_menu_mode ? "main_menu" : "game"));
    after->schedule();
  });
}

void toggle_dev_camera() {
  // An open screen other than the main menu blocks the switch.
  if (cur_game_screen && cur_game_screen != main_menu_screen) return;
  set_game_mode(cur_game_mode == dev_mode ? play_mode : dev_mode);
}

void toggle_sound_logging() {
  toggle(sound_event_logging);
  if (sound_event_logging)
    visual_log("logging sound events");
  else
    clear_visual_log();
}

// The keys that need Ctrl outside the developer mode.
void handle_world_keys(bool ctrl) {
  if (keyDown('G')) regenerate_world();
  if (keyDown('H')) HeightmapData::addWaterEverywhere(1.0f);
  if (ctrl && keyDown('M')) call_module(gameobj_func_table.toggle_monster_spawn);
  if (ctrl && keyDown('N')) call_module(gameobj_func_table.toggle_mana_cheat);
  if (ctrl && keyDown(VK_F12)) {
    // Starting the menu mode opens the game menu, so the cheat menu has to be opened after it.
    set_game_mode(game_menu_mode);
    call_module(gameobj_func_table.open_cheat_menu);
  }
  if (ctrl && keyDown(VK_F3)) toggle_sound_logging();
  if (keyDown(VK_SPACE))
    debug("at (%.3f %.3f %.3f)", getx(freeCamPos), gety(freeCamPos), getz(freeCamPos));
}
}  // namespace

void handle_game_keys(bool devKeys) {
  if (!isAppActive) return;
  if (keyUp(VK_SNAPSHOT)) take_screenshot();
  // In the game menu itself Escape changes nothing here, since set_game_mode ignores the mode
  // already current.
  if (keyDown(VK_ESCAPE) && cur_game_mode != main_menu_mode && !use_imgui_devtools) set_game_mode(game_menu_mode);
  if (devKeys) handle_dev_keys();
}

void handle_dev_keys() {
  if (!use_dev_tools) return;
  bool ctrl = getKeyState(VK_CONTROL);
  if (keyDown(VK_F1)) toggle(show_fps);
  // F5 counts also while the tools hold the keyboard (typing in the console).
  if (key_table[VK_F5] & 1) show_or_hide_devtools();
  if (keyDown(VK_F6)) toggle(use_ppaa);
  if (keyDown(VK_F7)) toggle(use_visual_debug);
  if (button_down(B_devcam)) toggle_dev_camera();
  if (keyDown(VK_F2)) toggle(game_paused);
  // Ctrl+F3 belongs to sound logging in handle_world_keys; without this test it would flip the fog
  // too.
  if (!ctrl && keyDown(VK_F3)) toggle(use_fog);
  if (keyDown(VK_F4)) toggle(use_wireframe);
  if (cur_game_mode == dev_mode || ctrl) handle_world_keys(ctrl);
}

void on_steam_overlay_activated(void* param) {
  bool opened = *static_cast<const unsigned char*>(param) != 0;
  debug("Steam overlay %s", opened ? "on" : "off");
  // Opening the overlay brings up the game menu; closing it does not switch back.
  if (opened && cur_game_mode != main_menu_mode && cur_game_mode != game_menu_mode) set_game_mode(game_menu_mode);
}
