// The world script's hook references: one SqFunc per hook, each calling the
// root-table function of its name with the root table (held weakly) as `this`;
// null while the script defines none or no script is loaded.
#pragma once

#include "squirrel/sqbind.h"
#include "squirrel/sqbind_reports.h"

struct WorldScriptHooks {
  sqbind::SqFunc<void> generate_world;
  sqbind::SqFunc<sqbind::SqObject> generate_universe;
  sqbind::SqFunc<sqbind::SqObject> get_world_tooltip;
  sqbind::SqFunc<sqbind::SqObject> get_world_ctx_menu;
  sqbind::SqFunc<void> activate_current_world;
  sqbind::SqFunc<void> set_pal_color;
  sqbind::SqFunc<sqbind::SqObject> get_cur_pal_color;
  sqbind::SqFunc<sqbind::SqObject> get_savegame_globals;
  sqbind::SqFunc<void> do_imgui;
  sqbind::SqFunc<void> enter_world;
  sqbind::SqFunc<void> exit_world;
  sqbind::SqFunc<sqbind::SqObject> spawn_named_object;
};

extern WorldScriptHooks world_script_hooks;
// What the do_imgui hook got wrong last at each place: a mistake repeated every
// frame is logged once, until it changes or the hooks are fetched again.
extern sqbind::RepeatedReports world_imgui_reports[];
extern const char world_imgui_name[];  // "world script do_imgui"

// Every hook null; the do_imgui reports forgotten (their repeats logged).
void release_world_script_hooks();
// Puts "<format with text>" on the error bar, where it stands; format holds
// one %s. Over a standing load error of the script only in the log.
void show_world_script_error(const char* format, const char* text);
