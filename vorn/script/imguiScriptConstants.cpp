/*
 * Publishes window flag and colour slot numbers to scripts and translates a script's slot number
 * into the one this ImGui uses. bind_imgui_constants walks both name tables and binds each entry
 * as it stands. The translation does not consult those tables: it works on the number alone,
 * through an unchanged low range and a small array for the slots above it.
 */
#include "imguiScriptConstants.h"

#include <imgui.h>

#include "squirrel/sqbind.h"

namespace {

struct NamedValue {
  const char* name;
  int value;
};

// Each value is a single bit, so scripts can combine flags with a bitwise or; bit 128 has no name
// here.
constexpr NamedValue window_flags[] = {
    {"ImGuiWindowFlags_NoTitleBar", 1},
    {"ImGuiWindowFlags_NoResize", 2},
    {"ImGuiWindowFlags_NoMove", 4},
    {"ImGuiWindowFlags_NoScrollbar", 8},
    {"ImGuiWindowFlags_NoScrollWithMouse", 16},
    {"ImGuiWindowFlags_NoCollapse", 32},
    {"ImGuiWindowFlags_AlwaysAutoResize", 64},
    {"ImGuiWindowFlags_NoSavedSettings", 256},
    {"ImGuiWindowFlags_MenuBar", 1024},
    {"ImGuiWindowFlags_HorizontalScrollbar", 2048},
    {"ImGuiWindowFlags_NoFocusOnAppearing", 4096},
    {"ImGuiWindowFlags_NoBringToFrontOnFocus", 8192},
    {"ImGuiWindowFlags_AlwaysVerticalScrollbar", 16384},
    {"ImGuiWindowFlags_AlwaysHorizontalScrollbar", 32768},
    {"ImGuiWindowFlags_AlwaysUseWindowPadding", 65536},
    {"ImGuiWindowFlags_NoInputs", 512},
};

// Slots 3, 27 to 29 and 39 to 41 have no name here, yet imgui_color_from_script_slot still accepts
// their numbers.
constexpr NamedValue color_slots[] = {
    {"ImGuiCol_Text", 0},
    {"ImGuiCol_TextDisabled", 1},
    {"ImGuiCol_WindowBg", 2},
    {"ImGuiCol_PopupBg", 4},
    {"ImGuiCol_Border", 5},
    {"ImGuiCol_BorderShadow", 6},
    {"ImGuiCol_FrameBg", 7},
    {"ImGuiCol_FrameBgHovered", 8},
    {"ImGuiCol_FrameBgActive", 9},
    {"ImGuiCol_TitleBg", 10},
    {"ImGuiCol_TitleBgCollapsed", 12},
    {"ImGuiCol_TitleBgActive", 11},
    {"ImGuiCol_MenuBarBg", 13},
    {"ImGuiCol_ScrollbarBg", 14},
    {"ImGuiCol_ScrollbarGrab", 15},
    {"ImGuiCol_ScrollbarGrabHovered", 16},
    {"ImGuiCol_ScrollbarGrabActive", 17},
    {"ImGuiCol_CheckMark", 18},
    {"ImGuiCol_SliderGrab", 19},
    {"ImGuiCol_SliderGrabActive", 20},
    {"ImGuiCol_Button", 21},
    {"ImGuiCol_ButtonHovered", 22},
    {"ImGuiCol_ButtonActive", 23},
    {"ImGuiCol_Header", 24},
    {"ImGuiCol_HeaderHovered", 25},
    {"ImGuiCol_HeaderActive", 26},
    {"ImGuiCol_ResizeGrip", 30},
    {"ImGuiCol_ResizeGripHovered", 31},
    {"ImGuiCol_ResizeGripActive", 32},
    {"ImGuiCol_PlotLines", 33},
    {"ImGuiCol_PlotLinesHovered", 34},
    {"ImGuiCol_PlotHistogram", 35},
    {"ImGuiCol_PlotHistogramHovered", 36},
    {"ImGuiCol_TextSelectedBg", 37},
    {"ImGuiCol_ModalWindowDarkening", 38},
    {"ImGuiCol_COUNT", 42},
};

// This ImGui inserted the tab colours before the plot colours and the table
// colours after them; slots 0 .. 32 are unchanged.
constexpr int later_slots[SCRIPT_IMGUI_COLOR_SLOTS - 33] = {
    ImGuiCol_PlotLines,      ImGuiCol_PlotLinesHovered, ImGuiCol_PlotHistogram,
    ImGuiCol_PlotHistogramHovered, ImGuiCol_TextSelectedBg, ImGuiCol_ModalWindowDimBg,
    ImGuiCol_DragDropTarget, ImGuiCol_NavHighlight,     ImGuiCol_NavWindowingHighlight,
};

}  // namespace

// Slot 32 comes back unchanged, 33 gives later_slots[0], ImGuiCol_PlotLines, and 41 gives
// later_slots[8]. The number scripts know as ImGuiCol_COUNT, 42, is already out of range and gives
// -1, so a caller must check the result before using it as a colour slot.
int imgui_color_from_script_slot(int slot) {
  if (slot < 0 || slot >= SCRIPT_IMGUI_COLOR_SLOTS) return -1;
  return slot < 33 ? slot : later_slots[slot - 33];
}

void bind_imgui_constants(SQVM* vm) {
  for (const NamedValue& f : window_flags) sqbind::bindConstant(vm, f.name, f.value);
  for (const NamedValue& c : color_slots) sqbind::bindConstant(vm, c.name, c.value);
}
