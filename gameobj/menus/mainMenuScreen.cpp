// The main menu: where a game starts, loads or is configured, the attract view
// and the way out.
#include "gameModes.h"
#include "guiProperty.h"
#include "menuKit.h"
#include "menus.h"
#include "misc/qy_errors.h"
#include "moduleScreens.h"

namespace {

// Both references are captured, so the screen pointer and the factory are read at the click, not
// when the button is made. The first click finds a null instance and show_menu stores the built
// screen in that same global. The arguments must outlive the button, as the globals and static
// members passed below do.
void add_screen_button(Panel* col, const char* name, const char* caption, BaseGuiScreen*& instance,
                       BaseGuiScreen* (*&factory)()) {
  menu_button(col, name, caption, [&instance, &factory] { show_menu(instance, factory); });
}

}  // namespace

BaseGuiScreen* build_main_menu() {
  Panel* col;
  KitScreen* screen = new_menu_screen("main_menu", "Quelmar", 520, 820, &col);
  // This and the next button use open functions that reread the slots after show_menu, which
  // builds a screen only once.
  menu_button(col, "new_game", "New game", [] { open_new_game_menu(); });
  menu_button(col, "load_game", "Load game", [] { open_load_menu(); });
  add_screen_button(col, "controls", "Controls", game_controls_screen, game_controls_screen_Class::createScreen);
  add_screen_button(col, "options", "Options", game_options_screen, game_options_screen_Class::createScreen);
  add_screen_button(col, "credits", "Credits", credits_screen, credits_screen_Class::createScreen);
  PushButton* attract = menu_button(col, "attract", "Attract view", [] { set_game_mode(showoff_mode); });
  set_gui_prop(attract, GP_TOOLTIP, "Fly over the world; any movement key starts playing");
  menu_button(col, "quit", "Quit", [] { quit_game(0); });
  return screen;
}
