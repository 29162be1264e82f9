/*
 * Finds ImGui windows by name and copies their state into plain values, so callers need no
 * internal ImGui types. Text is measured from the vertices in a window's draw list, through one
 * shared filter that feeds both the stretches and the bottom edge. A window that does not exist
 * gives an empty or zero result, or `top` for the bottom edge.
 */
#include "imguiWindowProbe.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

ImGuiWindowProbe probe_imgui_window(const char* name) {
  ImGuiWindowProbe p;
  ImGuiWindow* w = ImGui::FindWindowByName(name);
  if (!w) return p;
  p.found = true;
  p.active = w->Active;
  p.contentWidth = w->ContentSize.x, p.contentHeight = w->ContentSize.y;
  return p;
}

unsigned hovered_imgui_item() { return ImGui::GetHoveredID(); }

unsigned active_imgui_item() { return GImGui->ActiveId; }

std::string focused_imgui_window() {
  const ImGuiWindow* w = GImGui->NavWindow;
  return w ? w->RootWindow->Name : "";
}

unsigned imgui_item_id(const char* window, const char* label) {
  ImGuiWindow* w = ImGui::FindWindowByName(window);
  // ImGui seeds an item's hash with its window's id, so equal labels in two windows differ.
  return w ? ImHashStr(label, 0, w->ID) : 0;
}

namespace {
// The vertices of a window's glyphs below `top`: text colour, font texels.
template <class Visit>
void glyph_vertices(const char* window, float top, Visit&& visit) {
  ImGuiWindow* w = ImGui::FindWindowByName(window);
  if (!w) return;
  const ImU32 text = ImGui::ColorConvertFloat4ToU32(ImGui::GetStyleColorVec4(ImGuiCol_Text));
  // Solid shapes sample this white texel, which tells them from glyphs of the same colour.
  const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
  for (const ImDrawVert& v : w->DrawList->VtxBuffer)
    if (v.col == text && v.pos.y >= top && (v.uv.x != white.x || v.uv.y != white.y)) visit(v.pos);
}
}  // namespace

std::vector<TextStretch> imgui_text_stretches(const char* window, float top, float gap) {
  std::vector<float> xs;
  glyph_vertices(window, top, [&](ImVec2 p) { xs.push_back(p.x); });
  std::sort(xs.begin(), xs.end());
  std::vector<TextStretch> out;
  for (float x : xs) {
    // Edges at 10, 14, 30 and 34 with a gap of 5 give the stretches 10 to 14 and 30 to 34.
    if (out.empty() || x - out.back().right >= gap) out.push_back({x, x});
    out.back().right = x;
  }
  return out;
}

float imgui_text_bottom(const char* window, float top) {
  float bottom = top;
  glyph_vertices(window, top, [&](ImVec2 p) { bottom = std::max(bottom, p.y); });
  return bottom;
}
