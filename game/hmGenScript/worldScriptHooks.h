// The world script's hook references: one SqFunc per hook, each calling the
// root-table function of its name with the root table (held weakly) as `this`;
// null while the script defines none or no script is loaded.
#pragma once

#include "squirrel/sqbind.h"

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

// Every hook null.
void release_world_script_hooks();
// Puts "<format with text>" on the error bar; format holds one %s.
void show_world_script_error(const char* format, const char* text);
