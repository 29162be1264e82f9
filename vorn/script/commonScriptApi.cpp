/*
 * Fills a VM with the shared script library by calling one binder per part, vector class first.
 */
#include "commonScriptApi.h"

#include "scriptApiParts.h"
#include "squirrel/sqbind_perfTimer.h"
#include "squirrel/sqbind_vec4f.h"

void bind_common_script_api(SQVM* vm) {
  bind_vec4f(vm);
  bind_perf_timer(vm);
  bind_script_random(vm);
  bind_script_colors(vm);
  bind_script_directions(vm);
  bind_script_terrain(vm);
  bind_script_debug_tools(vm);
}
