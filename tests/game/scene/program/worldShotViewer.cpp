// The world shot in the generator viewer, entered through the module's entry
// with the tree sample remembered in the tools' settings: the run's objects
// stand on the ground at the origin, and once they are made the free camera
// looks at them from the south, turning beside the viewer's side bar.
#include "appSettings.h"
#include "devtoolsConfig.h"
#include "freeCamera.h"
#include "gen/earthsea.h"
#include "gen/gameobjFuncTable.h"
#include "generatorNatives.h"
#include "generatorViewerMode.h"
#include "misc/qy_fatal.h"

namespace {
GeneratorViewerMode& viewer() { return *static_cast<GeneratorViewerMode*>(generator_viewer_mode); }
}  // namespace

void enter_generator_viewer() {
  if (!gameobj_func_table.set_generator_viewer_mode) fatal("world shot: the module has no generator viewer entry");
  use_dev_tools = true;
  get_devtools_config().getOrAddNode("genViewer").setStr("scriptName", "pcgen/tree");
  gameobj_func_table.set_generator_viewer_mode();
}

// What a generator run does through set_viewer_y_offset: the objects stand on
// the ground at the origin instead of inside the hill there. A run that ends
// within one frame spawns at height 0 all the same, so the camera is aimed at
// the height the objects were made at.
void stand_viewer_objects_on_ground() {
  if (viewer().running) set_viewer_y_offset(shown_land()[hmap_index(0, 0)]);
}

bool generator_viewer_shows_objects() {
  GeneratorViewerMode& v = viewer();
  return cur_game_mode == generator_viewer_mode && !v.running && !v.needRun && v.spawned.num > 0;
}

// Ten units south of the objects' foot and five above it, looking north and down.
void aim_at_generated_objects() {
  float foot = viewer().yOffset;
  freeCamPos = freeCamPosPrev = make_vec4(0.0f, foot + 5.0f, -10.0f, 1.0f);
  freeCamHA = 0.0f;
  freeCamVA = -0.2f;
  debug("world shot: generator viewer shows %d object(s) at height %.2f, ground %.2f at the origin",
        viewer().spawned.num, double(foot), double(shown_land()[hmap_index(0, 0)]));
}
