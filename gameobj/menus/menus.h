// The module's menus: the screens the executable's menu modes show, built in
// code on the widget kit, each kept in its exported instance global from its
// first showing until the module is unbound. At most one is current
// (`cur_game_screen`); the others keep their state hidden.
#pragma once

#include <cstdint>

#include "cont/qy_dynArray.h"
#include "cont/qy_string.h"
#include "kitScreen.h"

// The sheets into `common_style` and the screens' factories set.
void init_menus();

// Entries of the module's function table.
void open_main_menu();
void open_game_menu();
void close_game_menu();
void update_game_menu(float dt);
void draw_game_menu(float t);

// Makes the screen current, building it on first use; main thread, outside
// the GUI's dispatch.
void show_menu(BaseGuiScreen*& instance, BaseGuiScreen* (*build)());

// The screens' builders (the factories).
BaseGuiScreen* build_main_menu();
BaseGuiScreen* build_options_menu();
BaseGuiScreen* build_controls_menu();
BaseGuiScreen* build_credits_menu();
BaseGuiScreen* build_new_game_menu();
// Shows the new-game screen with the slots read afresh.
void open_new_game_menu();
BaseGuiScreen* build_game_menu();
void refresh_game_menu();  // as the shown game and mode allow
BaseGuiScreen* build_load_menu();

// The load screen: the module's own (no screen of the binding's is for it),
// shown with each slot read afresh.
extern BaseGuiScreen* load_game_screen;
void open_load_menu();

// A saved-game slot as the load screen shows it.
struct MenuSlot {
  enum State { Empty, Readable, OtherVersion, Unreadable };
  State state = Empty;
  String name;
};
// The saved games'; tests give their own.
MenuSlot read_menu_slot(int slot);

// A gameplay mode as the new-game screen offers it.
struct MenuGameMode {
  String id, title;
  bool keepsSaves = true;
};
// The modes a new game can start in, in the scan's order (the menu's own
// background mode left out). The gameplay-mode scan's; tests give their own.
DynArray<MenuGameMode> list_new_game_modes();

// The seed field: empty keeps the current seed (true, seed untouched); decimal
// digits up to 2^64 - 1 give that seed; anything else is false.
bool parse_seed(const char* text, uint64_t& seed);

constexpr int NEW_GAME_SLOTS = 4;  // slots 1 to 4
