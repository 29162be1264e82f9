// The developer modes the module enters: the building editor and the
// generator viewer, from their entries and from the developer tools' Tools menu.
#include <imgui.h>

#include "../standIn.h"
#include "appSettings.h"
#include "devTools.h"
#include "gameModes.h"
#include "misc/qy_log.h"

namespace stand_in {

namespace {

// The modes' windows need the developer tools' ImGui frame, which the scene
// begins only with the developer keys on.
void enter_dev_mode(GameMode* mode, const char* what) {
  if (!use_dev_tools) {
    debug("the %s needs the developer keys (devkeys = 1)", what);
    return;
  }
  if (mode) set_game_mode(mode);
}

}  // namespace

void set_building_editor_mode() { enter_dev_mode(building_editor_mode, "building editor"); }
void set_generator_viewer_mode() { enter_dev_mode(generator_viewer_mode, "generator viewer"); }

// The modes draw their own bars where the tools' menu bar would cover them.
void gameobj_imgui(int place) {
  if (place != DevTools_ToolsMenu) return;
  if (ImGui::MenuItem("Building editor")) {
    set_building_editor_mode();
    use_imgui_devtools = false;
  }
  if (ImGui::MenuItem("Generator viewer")) {
    set_generator_viewer_mode();
    use_imgui_devtools = false;
  }
}

}  // namespace stand_in
