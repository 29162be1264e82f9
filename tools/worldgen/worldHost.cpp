#include "worldHost.h"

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

}  // namespace

std::string run_world_script(const char* mode, const char* name, std::vector<std::pair<std::string, int>>& phaseTimes) {
  init_world_script(mode);
  SQVM* vm = world_script_host.getVM();
  if (!vm) return "no world script VM";
  try {
    if (world_script_hooks.generate_world.isNull()) throw sqbind::SquirrelError("No 'generate_world' function in script");
    world_script_hooks.generate_world(name);
    sq_collectgarbage(vm);
    read_phase_times(vm, phaseTimes);
  } catch (const sqbind::SquirrelError& e) {
    return e.msg ? e.msg : "script error";
  }
  return "";
}

void close_world_script_host() { close_world_script(); }
