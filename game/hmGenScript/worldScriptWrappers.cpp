// The hook wrappers the engine and the game-logic module call. None lets a
// script error escape: each shows "Error in world script:\n%s" and returns
// its fallback. A wrapper whose hook is required raises "No '<hook>' function
// in script" into that same path.
#include "gen/gameobjScript.h"
#include "gen/worldStateGlobal.h"
#include "imguiScript.h"
#include "scriptErrors.h"
#include "worldScriptHooks.h"
#include "worldScriptHost.h"
#include "worldVmEntry.h"

using sqbind::SqObject;

namespace {

const char* const world_script_error = "Error in world script:\n%s";

// Call it inside a guarded body: the error it raises is then shown there and the caller gets the
// fallback.
template <class R>
void require_hook(const sqbind::SqFunc<R>& hook, const char* name) {
  if (hook.isNull()) throw_script_error("No '%s' function in script", name);
}

// Runs body, showing a script error and returning fallback instead.
template <class R, class Body>
R guarded(R fallback, Body body) {
  // Declared outside the try, so the entry is still held while the catch shows the error. R is
  // deduced from the fallback too, which is why hooks without a result pass 0 and return 0.
  WorldVmEntry entry;
  try {
    return body();
  } catch (const sqbind::SquirrelError& e) {
    show_world_script_error(world_script_error, e.msg);
    return fallback;
  }
}

// A missing hook counts as an error here, shown on each call; the caller then gets an empty
// SqObject, the same as after a failing hook.
SqObject call_value_hook(sqbind::SqFunc<SqObject>& hook, const char* name, const SqObject& world) {
  return guarded(SqObject(), [&] {
    require_hook(hook, name);
    return hook(world);
  });
}

}  // namespace

int get_world_script_bool(const char* name, int dflt) {
  SQVM* vm = world_script_host.getVM();
  if (!vm) return dflt;
  // The result is an int, so a dflt such as -1 comes back unchanged and can be told from the
  // script's true (1) and false (0).
  return guarded(dflt, [&] { return sqbind::getGlobal<bool>(vm, name) ? 1 : 0; });
}

void set_world_script_state(GameObjWorldState& state) {
  SQVM* vm = world_script_host.getVM();
  if (!vm) return;
  guarded(0, [&] {
    set_world_state_global(vm, &state);
    return 0;
  });
}

bool call_bool_func(sqbind::SqFunc<bool>& f, bool dflt) {
  // An unset function is no error: dflt comes back without a message.
  if (f.isNull()) return dflt;
  return guarded(dflt, [&] { return f(); });
}

void world_script_imgui(int place) {
  if (world_script_hooks.do_imgui.isNull()) return;
  WorldVmEntry entry;
  // This call hands its error back as text instead of raising it, so guarded isn't used; null
  // means there is nothing to show.
  const char* error = call_script_imgui_hook(world_script_hooks.do_imgui, place, world_imgui_reports, world_imgui_name);
  if (error) show_world_script_error(world_script_error, error);
}

void activate_current_world() {
  // Optional hook: a script without it is passed over silently, unlike the hooks checked by
  // require_hook.
  if (world_script_hooks.activate_current_world.isNull()) return;
  guarded(0, [&] {
    world_script_hooks.activate_current_world();
    return 0;
  });
}

SqObject get_world_tooltip(const SqObject& world) {
  return call_value_hook(world_script_hooks.get_world_tooltip, "get_world_tooltip", world);
}

SqObject get_world_ctx_menu(const SqObject& world) {
  return call_value_hook(world_script_hooks.get_world_ctx_menu, "get_world_ctx_menu", world);
}

SqObject get_savegame_globals() {
  return guarded(SqObject(), [&] {
    require_hook(world_script_hooks.get_savegame_globals, "get_savegame_globals");
    return world_script_hooks.get_savegame_globals();
  });
}

D3dColor get_cur_pal_color(const char* name) {
  return guarded(D3dColor(0xFFFF00FFu), [&] {
    sqbind::SqFunc<SqObject>& hook = world_script_hooks.get_cur_pal_color;
    require_hook(hook, "get_cur_pal_color");
    SqObject c = hook(name);
    // Converted inside the guarded body, so a result that is no colour also ends in the fallback.
    return sqbind::fromObject<D3dColor>(hook.vm, c);
  });
}

void set_world_pal_color(const char* name, unsigned colour) {
  guarded(0, [&] {
    require_hook(world_script_hooks.set_pal_color, "set_pal_color");
    // The cast keeps the 32 bits but not the sign: 0xFFFF00FF reaches the script as -65281 where
    // its integers are wider, and the low 32 bits are still the colour.
    world_script_hooks.set_pal_color(name, int(colour));
    return 0;
  });
}

GameObj* spawn_named_object(const char* name) {
  sqbind::SqFunc<SqObject>& hook = world_script_hooks.spawn_named_object;
  if (hook.isNull()) return nullptr;
  return guarded(static_cast<GameObj*>(nullptr), [&] {
    // The hook's second argument is a new empty table, made in the hook's own VM.
    SqObject obj = hook(name, sqbind::create_table(hook.vm, 0));
    return sqbind::fromObject<GameObj*>(hook.vm, obj);
  });
}
