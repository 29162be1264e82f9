/*
 * Ties each engine-side hook reference to the script function of its name, lets those references
 * go, and puts the hooks' errors on the error bar. Fetching and releasing walk one table of names
 * and members of world_script_hooks, so both reach the same set. Both also forget the do_imgui
 * mistakes reported so far, as these belong to the script that ran before.
 */
#include "worldScriptHooks.h"

#include <cstdio>

#include "imguiScript.h"
#include "misc/qy_log.h"
#include "misc/qy_messages.h"
#include "worldScriptHost.h"

WorldScriptHooks world_script_hooks;
sqbind::RepeatedReports world_imgui_reports[DEVTOOLS_PLACES];
const char world_imgui_name[] = "world script do_imgui";

namespace {

struct NamedHook {
  const char* name;
  sqbind::SqFuncBase* hook;
};

#define QY_HOOK(name) {#name, &world_script_hooks.name}
// In fetch order.
const NamedHook hook_table[] = {
    QY_HOOK(generate_world),    QY_HOOK(generate_universe), QY_HOOK(get_world_tooltip),
    QY_HOOK(get_world_ctx_menu), QY_HOOK(activate_current_world), QY_HOOK(set_pal_color),
    QY_HOOK(get_cur_pal_color), QY_HOOK(get_savegame_globals), QY_HOOK(do_imgui),
    QY_HOOK(enter_world),       QY_HOOK(exit_world),        QY_HOOK(spawn_named_object),
};
#undef QY_HOOK
// A member added to WorldScriptHooks without a row in the table stops the build; the sum relies on
// SqFunc having one size whatever its result type.
static_assert(sizeof(hook_table) / sizeof(hook_table[0]) * sizeof(sqbind::SqFunc<void>) == sizeof(WorldScriptHooks),
              "every hook is fetched");

}  // namespace

void fetch_world_script_hooks() {
  SQVM* vm = world_script_host.getVM();
  for (const NamedHook& h : hook_table) {
    sqbind::SqFuncBase& ref = *h.hook;
    // Emptied before set, so nothing of the previous binding is left under this name.
    ref = sqbind::SqFuncBase();
    ref.set(vm, h.name);
  }
  forget_script_imgui_reports(world_imgui_reports, world_imgui_name);
}

void release_world_script_hooks() {
  for (const NamedHook& h : hook_table) *h.hook = sqbind::SqFuncBase();
  forget_script_imgui_reports(world_imgui_reports, world_imgui_name);
}

void show_world_script_error(const char* format, const char* text) {
  char buf[4096];
  snprintf(buf, sizeof buf, format, text);
  if (world_script_load_error.empty()) {
    keep_world_script_error(buf);
    return set_error_message(buf);
  }
  debug("%s\n(not shown over the script's load error)", buf);
  clear_error_bar();  // the load's error, back where a screen had emptied the bar
}
