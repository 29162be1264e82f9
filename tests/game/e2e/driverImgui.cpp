/*
 * Looks a window up by title in ImGui's internal records and reports whether it was on show and
 * where; both queries share one lookup, which finds nothing without a context.
 */
#include "driverImgui.h"

#include <imgui_internal.h>

namespace {

// The last frame's ImGui state stands until the next frame starts.
ImGuiWindow* presented_window(const char* title) {
  ImGuiWindow* w = ImGui::GetCurrentContext() ? ImGui::FindWindowByName(title) : nullptr;
  return w && w->Active && !w->Hidden ? w : nullptr;
}

}  // namespace

bool imgui_window_presented(const char* title) { return presented_window(title) != nullptr; }

bool imgui_window_place(const char* title, ImguiWindowPlace& place) {
  ImGuiWindow* w = presented_window(title);
  if (!w) return false;
  ImRect r = w->Rect();
  // Where the content cursor began, so scrolling shifts it.
  float firstLine = w->DC.CursorStartPos.y;
  place = {r.Min.x, r.Min.y, r.Max.x, r.Max.y, r.Min.y + w->TitleBarHeight(), firstLine, firstLine + w->CalcFontSize()};
  return true;
}
