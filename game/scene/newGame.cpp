#include "newGame.h"

#include "freeCamera.h"
#include "gameModes.h"
#include "gen/gameobjFuncTable.h"
#include "guiQueue.h"
#include "loadingScreen.h"
#include "mtask/multiTask.h"
#include "savedGames.h"
#include "worldGeneration.h"
#include "worldScriptHost.h"

namespace {

void build_world_game() {
  show_loading_screen = true;
  make_new_game_info();
  if (gameobj_func_table.close_game_menu) gameobj_func_table.close_game_menu();
  auto* play = new FuncTask(
      "new game play",
      [](FuncTask*) {
        // A new world is entered looking along its heading 0, as a universe's
        // world is, not wherever the menu's camera flight was turned.
        freeCamHA = freeCamVA = freeCamBank = 0.0f;
        set_game_mode(play_mode);
        show_loading_screen = false;
        return MultiTask::KILL;
      },
      main_thread_id);
  // Without a generation task play begins on the world as it stands.
  if (MultiTask* generate = do_generate_world("game")) play->addSub(generate);
  play->schedule();
}

// The universe's worlds are entered from the universe mode. The universe is
// saved at once, so its slot can be loaded before any world was entered. A
// universe that could not be generated leaves the screen empty, its error on
// the bar, until a reload of the mended script makes it. The script's load
// error stays over either: the modder has yet to see it.
void start_universe() {
  clear_error_bar();
  if (generate_universe() && cur_game_slot >= 0) save_game();
  set_game_mode(universe_mode);
}

}  // namespace

void start_new_world_game(int slot) {
  start_game_in_slot(slot);
  run_when_safe(game_mode_has_universe ? start_universe : build_world_game);
}
