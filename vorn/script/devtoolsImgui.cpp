// The developer tools' script ImGui: the binding and the places where the tools
// call the world and sky scripts' ImGui hooks each frame.
#include "imguiScript.h"
#include "squirrel/sqbind.h"

void bind_devtools_imgui(SQVM* vm) {
  bind_imgui(vm);
  const char* places[] = {"DevTools_Main", "DevTools_ToolsMenu", "DevTools_DebugMenu", "DevTools_MenuBar",
                          "DevTools_Help"};
  static_assert(sizeof places / sizeof places[0] == DEVTOOLS_PLACES);
  for (int i = 0; i < DEVTOOLS_PLACES; i++) sqbind::bindConstant(vm, places[i], i);
}
