/*
 * Hands one place number to each contributor in turn, closing up after the first script so its
 * leftovers cannot enclose the second's widgets.
 */
#include "devtoolsClients.h"

#include "animEditorWindow.h"
#include "gen/gameobjFuncTable.h"
#include "imguiScript.h"
#include "sky.h"
#include "worldScriptHost.h"

void devtools_clients(int place) {
  anim_editor_imgui(place);
  if (gameobj_func_table.gameobj_imgui) gameobj_func_table.gameobj_imgui(place);
  world_script_imgui(place);
  close_script_imgui_stacks();
  update_sky_script_imgui(place);
  close_script_imgui_stacks();
}
