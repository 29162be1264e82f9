#include "worldHost.h"

#include <algorithm>

#include "worldScriptHooks.h"
#include "worldScriptHost.h"

namespace {

void read_phase_times(SQVM* vm, std::vector<std::pair<std::string, int>>& out) {
  sq_pushroottable(vm);
  sqbind::SqObject root(vm, -1);
  sq_poptop(vm);
  if (!root.has("world_gen_times")) return;
  auto times = root.getSlot<sqbind::SqObject>("world_gen_times");
  for (int i = 0; i < times.size(); i++) {
    auto entry = times.getSlot<sqbind::SqObject>(i);
    out.emplace_back(entry.getSlot<const char*>(0), entry.getSlot<int>(1));
  }
}

// The columns of world_palettes[current_palette] that hold colours.
void read_palette(SQVM* vm, PaletteColours& out) {
  sq_pushroottable(vm);
  sqbind::SqObject root(vm, -1);
  sq_poptop(vm);
  if (!root.has("current_palette") || !root.has("world_palettes")) return;
  auto row = root.getSlot<sqbind::SqObject>("world_palettes")
                 .getSlot<sqbind::SqObject>(root.getSlot<const char*>("current_palette"));
  sqbind::push_deref(vm, row);
  sq_pushnull(vm);
  while (SQ_SUCCEEDED(sq_next(vm, -2))) {
    const SQChar* key = nullptr;
    SQInteger colour = 0;
    if (sq_gettype(vm, -1) == OT_INTEGER && SQ_SUCCEEDED(sq_getstring(vm, -2, &key)) &&
        SQ_SUCCEEDED(sq_getinteger(vm, -1, &colour)))
      out.emplace_back(key, uint32_t(colour));
    sq_pop(vm, 2);
  }
  sq_pop(vm, 2);
  std::sort(out.begin(), out.end());
}

}  // namespace

std::string run_world_script(const char* mode, const char* name, std::vector<std::pair<std::string, int>>& phaseTimes,
                             PaletteColours& palette) {
  init_world_script(mode);
  SQVM* vm = world_script_host.getVM();
  if (!vm) return "no world script VM";
  try {
    if (world_script_hooks.generate_world.isNull()) throw sqbind::SquirrelError("No 'generate_world' function in script");
    world_script_hooks.generate_world(name);
    sq_collectgarbage(vm);
    read_phase_times(vm, phaseTimes);
    read_palette(vm, palette);
  } catch (const sqbind::SquirrelError& e) {
    return e.msg ? e.msg : "script error";
  }
  return "";
}

void close_world_script_host() { close_world_script(); }
