// Starting the game: the GUI's assets and primitives at start-up and a new
// game in the current gameplay mode.
#include "../standIn.h"
#include "distFont.h"
#include "guiStdBehaviors.h"
#include "menus.h"
#include "misc/qy_fatal.h"
#include "newGame.h"
#include "uiPrimitives.h"
#include "universeScreen.h"

namespace stand_in {

void init_new_gui() {
  // The shared render objects first: a set loaded before them would draw
  // nothing. A missing file leaves its set empty: the loading screen then falls
  // back to the plain splash and the menus draw no text.
  init_dist_fonts();
  init_dist_icons();
  if (!default_font.load("ui/font.fnt")) debug("ERROR: can't load the GUI font \"ui/font.fnt\"");
  if (!ui_icons.load("ui/icons.lst")) debug("ERROR: can't load the GUI icons \"ui/icons.lst\"");
  register_std_behaviors();
  init_rounded_box_render();
  init_crescent_render();
  init_ui_image_render();
  init_menus();
  init_universe_ui();
  init_universe_screen();
  debug("module GUI started: %d icons", int(ui_icons.icons.size()));
}

void start_new_game(int slot) { start_new_world_game(slot); }

}  // namespace stand_in
