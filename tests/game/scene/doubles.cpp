// The back buffer the window layer reads, without a device.
#include "d3d_device.h"

int d3d_wd = 640, d3d_ht = 480;
bool d3d_no_scene_target = false;

bool resize_d3d(int width, int height, bool, bool) {
  d3d_wd = width, d3d_ht = height;
  return true;
}
bool use_imgui_devtools = false;
