#include "menus.h"

#include "distFont.h"
#include "guiStyle.h"
#include "input.h"
#include "menuStyle.h"
#include "moduleScreens.h"
#include "moduleState.h"
#include "renderBatch.h"

void init_menus() {
  add_menu_sheets(common_style);
  main_menu_screen_Class::createScreen = build_main_menu;
  game_options_screen_Class::createScreen = build_options_menu;
  game_controls_screen_Class::createScreen = build_controls_menu;
  credits_screen_Class::createScreen = build_credits_menu;
  game_slot_screen_Class::createScreen = build_new_game_menu;
  game_menu_screen_Class::createScreen = build_game_menu;
}

void show_menu(BaseGuiScreen*& instance, BaseGuiScreen* (*build)()) {
  if (!instance) {
    instance = build();
    instance->style = &common_style;
    static_cast<KitScreen*>(instance)->instance = &instance;
  }
  if (cur_game_screen != instance) {
    if (cur_game_screen) cur_game_screen->resetState();
    static_cast<KitScreen*>(instance)->opened();
  }
  cur_game_screen = instance;
}

// A menu mode leaves when the module asks; a fresh menu has not asked yet.
void open_main_menu() {
  should_close_game_menu = false;
  show_menu(main_menu_screen, main_menu_screen_Class::createScreen);
}

void open_game_menu() {
  should_close_game_menu = false;
  show_menu(game_menu_screen, game_menu_screen_Class::createScreen);
  refresh_game_menu();
}

// Nothing looks around while a menu shows, so the mouse's travel over it
// piles up; the mode taken next must not read it as a turn of the camera.
void close_game_menu() {
  if (cur_game_screen) cur_game_screen->resetState();
  cur_game_screen = nullptr;
  reset_raw_mouse_delta();
}

// The step reads the shown screen's input as well as each frame: what the
// window delivered after the last frame's read (all of it, when frames take
// longer than a step) is cleared once the step has started, so only the step
// is sure to see it.
void update_game_menu(float) {
  if (cur_game_screen) cur_game_screen->processInput();
}

void draw_game_menu(float) {
  if (!cur_game_screen) return;
  gui_batch.clear();
  static_cast<KitScreen*>(cur_game_screen)->frame(gui_batch);
  start_dist_font_render();
  gui_batch.render();
  end_dist_font_render();
}

// Drivers click through the menus as a player would: they look a named
// element of the current menu up here, by its name in the module.
extern "C" __attribute__((visibility("default"))) bool menu_element_rect(const char* name, float* rect) {
  __m128 r;
  if (!cur_game_screen || !name || !static_cast<KitScreen*>(cur_game_screen)->findElement(name, r)) return false;
  _mm_storeu_ps(rect, r);
  return true;
}
