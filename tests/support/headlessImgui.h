#pragma once
// An ImGui context without a window: frames build draw lists the tests read.
#include <imgui.h>

inline ImGuiIO& create_headless_imgui() {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(800, 600);
  io.DeltaTime = 1.0f / 60;
  unsigned char* pixels;
  int w, h;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);  // a frame needs the font atlas built
  return io;
}
