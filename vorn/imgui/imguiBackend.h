// The glue between Dear ImGui and the engine: the context on the engine's
// heap with a light style change, the key map and an ini file in the user
// folder; per rendered frame the display size, time, mouse, keys and text
// from the input layer (blocking that input for the game while ImGui wants
// it); the draw lists drawn through the render-state helpers; and teardown
// that leaves "imgui.ini" alone after a fatal error. Main thread only.
#pragma once

#include <imgui.h>

#include "d3d9.h"
#include "misc/qy_utils.h"

struct Texture;
struct VBuffer;
struct IBuffer;

enum : int { IMGUI_VB_SLACK = 5000, IMGUI_IB_SLACK = 10000 };

extern ImGuiContext* imgui_context;
extern Texture* imgui_font_tex;
extern IDirect3DVertexDeclaration9* imgui_vdecl;
extern VBuffer* imgui_vb;
extern int imgui_vb_capacity;  // vertices
extern IBuffer* imgui_ib;
extern int imgui_ib_capacity;  // indices
extern int64_t imgui_last_time;
extern bool imgui_frame_rendered;

const char* imgui_ini_path();
void init_imgui();
void imgui_new_frame();
void imgui_update();
// The caller binds "imgui.sh" and sets vertex register 16 to the pixel-to-clip constant first.
void imgui_render();
void imgui_draw_data(ImDrawData* data);
void close_imgui();

namespace ImGui {
bool ToggleButton(const char* label, bool* v);
bool WindowPinning(bool* pinned);
}  // namespace ImGui

enum ImGuiDock { IMGUI_DOCK_LEFT, IMGUI_DOCK_RIGHT, IMGUI_DOCK_TOP, IMGUI_DOCK_BOTTOM, IMGUI_DOCK_FULL };
// A docked window's place on a display of size d below a menu bar of height top.
void imgui_dock_rect(int dock, ImVec2 d, float top, ImVec2& pos, ImVec2& size);
