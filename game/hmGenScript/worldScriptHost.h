// The world-script host: the one VM in which the current gameplay mode's world
// script ("gen/main.nut") runs, with the engine's classes, the terrain natives
// and the script constants bound into it, the mode's description values, the
// colour palettes, and references to the script's hook functions.
//
// A mode switch closes the old VM and opens a new one; a failed load leaves the
// VM open with whatever was bound and run so far (all hooks null). Every call
// into a hook catches the binding's errors and shows them on the error bar.
#pragma once

#include <atomic>

#include "cont/qy_string.h"
#include "misc/qy_color.h"
#include "sqVMReload.h"
#include "squirrel/sqbind.h"

class GameObjWorldState;
struct GameObj;

extern SqReloadableVM world_script_host;
// The id of the current gameplay mode (its folder under "gameModes"); empty
// when none is open.
extern String game_mode_id;
// From the mode's `game_mode_info`: "hasUniverse", not "noSavedGame",
// "worldSimAfterLeaveTime".
extern bool game_mode_has_universe;
extern bool game_mode_has_saves;
extern float world_sim_after_leave_time;

// Set from a mode's switch until its palettes and description have been read:
// a script that failed before them leaves them to the reload that mends it.
extern bool world_script_load_pending;

// The world in play is the flat stand-in a failed generate_world left, not the
// world it names: no save keeps it as that world, which is generated again when
// entered. Each generation sets it; a world read from its file clears it.
extern std::atomic<bool> world_generation_failed;

void init_world_script(const char* gameplayModeId);
// The end of a mode's load: reads "gen/palettes.csv" and `game_mode_info`,
// then clears world_script_load_pending; raises the first error.
void finish_world_script_load(SQVM* vm);
void close_world_script();
// Shows the error of a load or reload on the error bar, "Error in world gen
// script:" and the error with its place: the first included file the script
// went on past (one that does not compile, say), which came before the load's
// own error and often causes it, else loadError; nothing when both are empty.
// It stands until the script is loaded again: a later error of the script,
// which it often causes, leaves it on the bar (the later one is logged), and
// clear_error_bar keeps it.
void show_world_script_load_error(const char* loadError);
// The standing load error as the bar shows it; empty when the last load or
// reload went well.
extern String world_script_load_error;
// Empties the error bar, but for what stands on it: the world script's load
// error, else the newest error of its hooks (which stands until the script is
// loaded again or a newer one replaces it), with the last save's refusal under
// it.
void clear_error_bar();
// The newest hook error, as the bar shows it, stands in place of the one before
// and of the last save's refusal.
void keep_world_script_error(const char* shown);
// Puts a save's refusal (a static text) under the standing error, where it
// stays until a world is made or entered anew, a newer error comes or the
// script is loaded again.
void show_save_refusal(const char* line);
void forget_save_refusal();
// The script is loaded again: nothing of its errors stands any more.
void forget_world_script_errors();
// Rebinds the twelve hooks to the root-table functions of their names; the
// script ran again, so the do_imgui mistakes logged so far are forgotten.
void fetch_world_script_hooks();

// The root global as a bool; a missing one shows the error and gives dflt.
int get_world_script_bool(const char* name, int dflt);
void set_world_script_state(GameObjWorldState& state);
// dflt when f is null or fails.
bool call_bool_func(sqbind::SqFunc<bool>& f, bool dflt);

// The hook wrappers: each shows its errors and returns its fallback.
// world_script_imgui logs and shows a mistake the hook repeats every frame
// once (world_imgui_reports).
void world_script_imgui(int place);
// False when no universe was made; the error is shown.
bool generate_universe();
// The running game's info (its name and mode) for a new game without a
// universe; generate_universe makes a universe's.
void make_new_game_info();
void enter_world();
void exit_world();
void activate_current_world();
sqbind::SqObject get_world_tooltip(const sqbind::SqObject& world);
sqbind::SqObject get_world_ctx_menu(const sqbind::SqObject& world);
sqbind::SqObject get_savegame_globals();
// 0xFFFF00FF on any error.
D3dColor get_cur_pal_color(const char* name);
void set_world_pal_color(const char* name, unsigned colour);
// Null without a hook, silently.
GameObj* spawn_named_object(const char* name);
