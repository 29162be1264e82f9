// The engine's own widgets beside ImGui's: a button that shows and flips a
// flag, and the pin button of tool windows with its docking menu.
#include "imguiBackend.h"

namespace {

struct ToggleColours {
  ImU32 button, hovered, active, text;
};
const ToggleColours toggle_on{0xFFCC5511, 0xFFEE8822, 0xFFFF9933, 0xFF000000};
const ToggleColours toggle_off{0xFF000000, 0xFF442200, 0xFF553300, 0xFFEE8822};

const char* const dock_names[] = {"Dock left", "Dock right", "Dock top", "Dock bottom", "Dock full"};

// The dock chosen in the pin's context menu, -1 for none.
int dock_menu() {
  int chosen = -1;
  if (!ImGui::BeginPopupContextItem(nullptr, 1)) return chosen;
  for (int i = 0; i < 5; i++)
    if (ImGui::Selectable(dock_names[i]) && chosen < 0) chosen = i;
  ImGui::EndPopup();
  return chosen;
}

}  // namespace

void imgui_dock_rect(int dock, ImVec2 d, float top, ImVec2& pos, ImVec2& size) {
  float h = d.y - top;
  switch (dock) {
    case IMGUI_DOCK_LEFT: pos = {0, top}, size = {d.x / 2, h}; break;
    case IMGUI_DOCK_RIGHT: pos = {d.x / 2, top}, size = {d.x / 2, h}; break;
    case IMGUI_DOCK_TOP: pos = {0, top}, size = {d.x, h / 2}; break;
    case IMGUI_DOCK_BOTTOM: pos = {0, top + h / 2}, size = {d.x, h / 2}; break;
    default: pos = {0, top}, size = {d.x, h}; break;
  }
}

bool ImGui::ToggleButton(const char* label, bool* v) {
  const ToggleColours& c = *v ? toggle_on : toggle_off;
  PushStyleColor(ImGuiCol_Button, c.button);
  PushStyleColor(ImGuiCol_ButtonHovered, c.hovered);
  PushStyleColor(ImGuiCol_ButtonActive, c.active);
  PushStyleColor(ImGuiCol_Text, c.text);
  bool clicked = Button(label);
  PopStyleColor(4);
  if (clicked) *v = !*v;
  return clicked;
}

bool ImGui::WindowPinning(bool* pinned) {
  ImVec2 display = GetIO().DisplaySize;
  PushClipRect(ImVec2(0, 0), display, false);
  ImVec2 cursor = GetCursorPos();
  const ImGuiStyle& style = GetStyle();
  float h = GetTextLineHeight(), top = 2 * style.FramePadding.y + h;
  SetCursorPos(ImVec2(GetWindowWidth() - 3 * h, style.FramePadding.y));
  SetWindowFontScale(0.7f);
  // U+F08D (pinned) and U+F047 (loose) of the icon font the tools merge into the atlas.
  bool clicked = Button(*pinned ? "\xEF\x82\x8D##pin" : "\xEF\x81\x87##pin", ImVec2(h, h));
  int dock = dock_menu();
  SetWindowFontScale(1);
  SetCursorPos(cursor);
  PopClipRect();
  if (dock >= 0) {
    ImVec2 pos, size;
    imgui_dock_rect(dock, display, top, pos, size);
    SetWindowPos(pos, ImGuiCond_Always);
    SetWindowSize(size, ImGuiCond_Always);
  }
  if (clicked) *pinned = !*pinned;
  return clicked;
}
