/*
 * Stands in for the renderer's resize: it logs each call, runs an optional hook, sets isFullscreen
 * and reports success.
 */
#include "doubles.h"

#include "window.h"

int d3d_wd = 640, d3d_ht = 480;
bool d3d_no_scene_target = false;
std::vector<ResizeCall> resize_calls;
void (*inside_resize)() = nullptr;

bool resize_d3d(int width, int height, bool fullscreen, bool force) {
  resize_calls.push_back({width, height, fullscreen, force});
  if (inside_resize) inside_resize();
  isFullscreen = fullscreen;
  return true;
}
