/*
 * Fills a fresh world VM in two steps: the binder table is walked from first to last, then the
 * constants are bound with the mode's id. A binder gets nothing but the VM, so adding a library
 * means adding one row here.
 */
#include "worldScriptRegistry.h"

#include "animCurves/scalarCurve.h"
#include "bitMap.h"
#include "commonScriptApi.h"
#include "gen/gameobjFuncTable.h"
#include "generatorTasks.h"
#include "hmapMask.h"
#include "imguiScript.h"
#include "intMap.h"
#include "scriptRamps.h"
#include "terrainNatives.h"
#include "universe.h"

namespace {

// The game-logic module registers its own classes when it is bound.
void bind_module_classes(SQVM* vm) {
  // The entry may be null; the module's classes are then left out and the binders after it still
  // run.
  if (gameobj_func_table.bind_gameobj) gameobj_func_table.bind_gameobj(vm);
}

}  // namespace

const NamedBinder world_script_binders[] = {
    {"ColorRamp", &SqColorRamp::bind},
    {"FloatRamp", &SqFloatRamp::bind},
    {"ScalarCurve", &ScalarCurve::bind},
    {"HmapMask", &bind_hmapmask},
    {"IntMap", &bind_intmap},
    {"BitMap", &bind_bitmap},
    {"universe", &bind_universe},
    {"gameobj", &bind_module_classes},
    {"common script API", &bind_common_script_api},
    {"developer ImGui", &bind_devtools_imgui},
    {"generators", &bind_generators},
    {"terrain natives", &bind_terrain_natives},
};
// Counted here because the header declares the array without its size.
const int world_script_binder_count = sizeof(world_script_binders) / sizeof(world_script_binders[0]);

void register_world_script(SQVM* vm, const char* modeId) {
  for (int i = 0; i < world_script_binder_count; i++) world_script_binders[i].bind(vm);
  bind_world_script_constants(vm, modeId);
}
