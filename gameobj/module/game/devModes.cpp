// The developer modes the module enters: the building editor, from its entry
// and from the developer tools' Tools menu.
#include <imgui.h>

#include "../standIn.h"
#include "appSettings.h"
#include "devTools.h"
#include "gameModes.h"
#include "misc/qy_log.h"

namespace stand_in {

// The editor's windows need the developer tools' ImGui frame, which the scene
// begins only with the developer keys on.
void set_building_editor_mode() {
  if (!use_dev_tools) {
    debug("the building editor needs the developer keys (devkeys = 1)");
    return;
  }
  if (building_editor_mode) set_game_mode(building_editor_mode);
}

// The editor draws its own bar where the tools' menu bar would cover it.
void gameobj_imgui(int place) {
  if (place != DevTools_ToolsMenu || !ImGui::MenuItem("Building editor")) return;
  set_building_editor_mode();
  use_imgui_devtools = false;
}

}  // namespace stand_in
