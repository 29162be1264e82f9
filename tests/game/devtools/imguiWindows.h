// Where ImGui placed a window last frame, read from its internal state (its
// header cannot share a file with the engine's vector header).
#pragma once

#include <imgui.h>

struct WindowPlace {
  bool found = false, active = false;
  ImVec2 pos, size;
};
WindowPlace find_imgui_window(const char* name);
