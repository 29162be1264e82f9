// The menu over a game in play (Escape): back to the game, to the main menu, or out.
#include "moduleState.h"
#include "mainMenu.h"
#include "menuKit.h"
#include "menus.h"
#include "misc/qy_errors.h"

BaseGuiScreen* build_game_menu() {
  Panel* col;
  KitScreen* screen = new_menu_screen("game_menu", "Paused", 520, 420, &col);
  // The game-menu mode returns to the game when the module says so.
  menu_button(col, "resume", "Resume", [] { should_close_game_menu = true; });
  menu_button(col, "main_menu", "Main menu", [] { go_to_main_menu(); });
  menu_button(col, "quit", "Quit", [] { quit_game(0); });
  return screen;
}
