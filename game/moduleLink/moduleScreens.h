// The module's 13 GUI screens, in the order the binding visits them. For each
// the module sets a factory (`<prefix>_Class::createScreen`) and keeps the
// instance (`<prefix>`, null while none exists); the screens' code is the module's.
#pragma once

class BaseGuiScreen;

#define QY_MODULE_SCREENS(X) \
  X(enter_world_screen)      \
  X(universe_screen)         \
  X(credits_screen)          \
  X(game_menu_screen)        \
  X(game_slot_screen)        \
  X(new_game_note_screen)    \
  X(boss_fight_end_screen)   \
  X(main_menu_screen)        \
  X(game_options_screen)     \
  X(game_controls_screen)    \
  X(cheat_menu_screen)       \
  X(spells_gui_screen)       \
  X(tooltip_screen)

#define QY_SCREEN_DECLARE(prefix)                 \
  struct prefix##_Class {                         \
    static BaseGuiScreen* (*createScreen)();      \
  };                                              \
  extern BaseGuiScreen* prefix;
QY_MODULE_SCREENS(QY_SCREEN_DECLARE)
#undef QY_SCREEN_DECLARE

constexpr int MODULE_SCREEN_COUNT = 13;
