// ImGui frames on the headless device, read back after each frame, with the
// mouse, keys and text posted as window events and pumped through the window
// and input layers as the real window delivers them. A fixture owns the device
// and mixes this in; what a frame draws is its own.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

#include "devtoolsInput.h"

struct SDL_Window;

class PostedImguiFrames {
 public:
  virtual ~PostedImguiFrames() = default;

 protected:
  int sw = 1024, sh = 640;
  std::vector<uint32_t> pixels;  // the last frame, sw x sh, row 0 at the top

  // On a device that exists: the window and back buffer sized sw x sh, the
  // ImGui shader and fonts beside the program, ImGui started, input neutral.
  void startImgui(SDL_Window* window);
  void stopImgui();
  // One frame: events pumped, ImGui's frame begun, drawFrame(), rendered and
  // read back; the input layer's edges cleared after it.
  void frame();
  // One frame of `draw` alone whose text ImGui logs, up to the end of the
  // first top-level window it ends (ImGui stops logging there); returns that text.
  std::string logged_frame(void (*draw)());
  void moveMouse(ImVec2 to);  // posted; seen from the next frame on
  void click(ImVec2 at);
  void drag(ImVec2 from, ImVec2 to);
  void type(const char* text);
  void press(int key);  // a DevKey, down in one frame and up in the next
  // A key by its virtual-key code (mouse buttons 1 and 2 at the mouse's place).
  void key(int vk, bool down);
  void tapKey(int vk);

  virtual void drawFrame() = 0;
  // Inside the rendered frame, before ImGui's draw lists are drawn.
  virtual void endFrame() {}

 private:
  void render();
  ImVec2 mouse;
};
