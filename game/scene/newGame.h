// A new game in the current gameplay mode, as the stand-in module's
// `start_new_game`(slot) entry starts it (the module's menus call that entry
// too). A mode without a universe gets its "game" world generated on the
// workers behind the loading screen, and play begins on the main thread once
// the world stands; a mode with a universe generates its universe, saves it in
// the slot and opens the universe mode.
#pragma once

// From any thread; the work starts between steps. The slot becomes the
// running game's at once (-1: the mode keeps none); an older game's files in
// it are read by nothing and go with the new game's first save.
void start_new_world_game(int slot);
