/*
 * Stands in for what the tools call: each function or table entry here appends its argument to
 * devtools_doubles or raises a count there. Beyond recording, set_game_mode also switches
 * cur_game_mode, and world_script_imgui runs a bound script hook.
 */
#include "devtoolsDoubles.h"

#include "gameModes.h"
#include "gen/gameobjFuncTable.h"
#include "imguiScript.h"
#include "shadowMaps.h"
#include "sky.h"
#include "worldScriptHost.h"
#include "idleGameMode.h"

DevtoolsDoubleCalls devtools_doubles;

namespace {
IdleGameMode play_double, dev_double;
sqbind::RepeatedReports world_imgui_reports[DEVTOOLS_PLACES];
}  // namespace

GameMode* cur_game_mode = nullptr;
GameMode* play_mode = &play_double;
GameMode* dev_mode = &dev_double;
bool show_shadow_map = false;

void set_game_mode(GameMode* mode) {
  devtools_doubles.modes.push_back(mode);
  cur_game_mode = mode;
}

void world_script_imgui(int place) {
  devtools_doubles.worldPlaces.push_back(place);
  if (!devtools_doubles.worldImgui.isNull())
    call_script_imgui_hook(devtools_doubles.worldImgui, place, world_imgui_reports, "world script do_imgui");
}
void update_sky_script_imgui(int place) { devtools_doubles.skyPlaces.push_back(place); }

void bind_module_doubles() {
  // The lambdas capture nothing and write to the global, so resetting devtools_doubles between
  // cases leaves these entries bound.
  gameobj_func_table.toggle_mana_cheat = [] { devtools_doubles.manaCheats++; };
  gameobj_func_table.add_all_spells = [] { devtools_doubles.allSpells++; };
  gameobj_func_table.gameobj_imgui = [](int place) { devtools_doubles.modulePlaces.push_back(place); };
}
