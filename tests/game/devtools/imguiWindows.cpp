#include "imguiWindows.h"

#include <imgui_internal.h>

WindowPlace find_imgui_window(const char* name) {
  WindowPlace p;
  ImGuiWindow* w = ImGui::FindWindowByName(name);
  if (!w) return p;
  p.found = true;
  p.active = w->Active;
  p.pos = w->Pos;
  p.size = w->Size;
  return p;
}
