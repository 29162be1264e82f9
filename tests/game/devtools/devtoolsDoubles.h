// What the developer tools call outside themselves, recorded by the tests: the
// mode switch, the script hooks and the module's entries.
#pragma once

#include <vector>

#include "squirrel/sqbind.h"

class GameMode;

struct DevtoolsDoubleCalls {
  std::vector<GameMode*> modes;      // set_game_mode's arguments
  std::vector<int> worldPlaces;      // world_script_imgui's
  std::vector<int> skyPlaces;        // update_sky_script_imgui's
  std::vector<int> modulePlaces;     // the module's gameobj_imgui's
  int manaCheats = 0, allSpells = 0;
  // When bound, the world script's do_imgui: world_script_imgui calls it as
  // the program does. Unbind it before its VM closes.
  sqbind::SqFunc<void> worldImgui;
};
extern DevtoolsDoubleCalls devtools_doubles;

// Binds the module entries the tools call to recording doubles.
void bind_module_doubles();
