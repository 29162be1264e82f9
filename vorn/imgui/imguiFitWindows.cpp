#include "imguiFitWindows.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "cont/qy_dynArray.h"

namespace {

// ImGui places these itself; a window the pointer cannot reach (a full-screen
// background) needs no place.
const ImGuiWindowFlags NOT_PLACED = ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip |
                                    ImGuiWindowFlags_ChildMenu | ImGuiWindowFlags_NoMouseInputs;

ImVec2 last_display;
// Windows that appeared in the last frame: ImGui fits a window to its
// contents in its first two frames.
DynArray<ImGuiID> appeared_last;

const ImGuiWindow* menu_bar() { return ImGui::FindWindowByName("##MainMenuBar"); }

float menu_bar_bottom() {
  const ImGuiWindow* bar = menu_bar();
  return bar && bar->Active ? bar->Pos.y + bar->Size.y : 0.0f;
}

bool inside(const ImGuiWindow& w, ImVec2 display, float top) {
  return w.Pos.x >= 0 && w.Pos.y >= top && w.Pos.x + w.Size.x <= display.x && w.Pos.y + w.Size.y <= display.y;
}

bool newly_shown(const ImGuiWindow& w) {
  if (w.Appearing) return true;
  for (ImGuiID id : appeared_last)
    if (id == w.ID) return true;
  return false;
}

void fit(ImGuiWindow& w, ImVec2 display, float top) {
  ImVec2 size(std::min(w.SizeFull.x, display.x), std::min(w.SizeFull.y, display.y - top));
  ImVec2 pos(std::clamp(w.Pos.x, 0.0f, std::max(display.x - size.x, 0.0f)),
             std::clamp(w.Pos.y, top, std::max(display.y - size.y, top)));
  // Setting a size ends ImGui's fitting of the window to its contents: only when it shrinks.
  if (size.x != w.SizeFull.x || size.y != w.SizeFull.y) ImGui::SetWindowSize(&w, size, ImGuiCond_Always);
  ImGui::SetWindowPos(&w, pos, ImGuiCond_Always);
  if (w.Appearing) w.Hidden = true;
}

}  // namespace

void imgui_fit_windows_into_display() {
  ImVec2 display = ImGui::GetIO().DisplaySize;
  bool resized = display.x != last_display.x || display.y != last_display.y;
  last_display = display;
  float top = menu_bar_bottom();
  DynArray<ImGuiID> appeared;
  for (ImGuiWindow* w : GImGui->Windows) {
    if (!w->Active || (w->Flags & NOT_PLACED) || w == menu_bar()) continue;
    if (w->Appearing) appeared.push(w->ID);
    if ((resized || newly_shown(*w)) && !inside(*w, display, top)) fit(*w, display, top);
  }
  appeared_last = appeared;
}
