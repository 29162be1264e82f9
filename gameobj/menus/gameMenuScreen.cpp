// The menu over a game in play (Escape): back to the game, save it, leave the
// world through the warp, go to the main menu, or out.
#include "gameMenuReturn.h"
#include "gameModes.h"
#include "mainMenu.h"
#include "menuKit.h"
#include "menus.h"
#include "misc/qy_errors.h"
#include "moduleState.h"
#include "savedGames.h"
#include "worldScriptHost.h"

namespace {
PushButton* save_button = nullptr;
PushButton* leave_button = nullptr;
Label* save_note = nullptr;  // "Saved" after a save that succeeded
}

// A mode without saved games has nothing to save (its save writes nothing and
// succeeds), so its menu offers none; the note tells of this opening's save only.
// Over the universe screen no world is entered: leaving would leave the last
// one a second time.
void refresh_game_menu() {
  save_button->enabled = game_mode_has_saves;
  save_note->text = "";
  GameMode* from = game_menu_return_mode();
  leave_button->hidden = from && from == universe_mode;
}

BaseGuiScreen* build_game_menu() {
  Panel* col;
  KitScreen* screen = new_menu_screen("game_menu", "Paused", 520, 600, &col);
  // The game-menu mode returns to the game when the module says so.
  menu_button(col, "resume", "Resume", [] { should_close_game_menu = true; });
  // A failed save leaves its message on the error bar.
  save_button = menu_button(col, "save", "Save", [] { save_note->text = save_game() ? "Saved" : ""; });
  leave_button = menu_button(col, "leave_world", "Leave world", [] { set_game_mode(warp_mode); });
  menu_button(col, "main_menu", "Main menu", [] { go_to_main_menu(); });
  menu_button(col, "quit", "Quit", [] { quit_game(0); });
  save_note = menu_label(col, "saved", "note", "", 36);
  return screen;
}
