// Test doubles for what the platform layer calls of other subsystems.
#pragma once

#include <vector>

#include "d3d_device.h"

struct ResizeCall {
  int width, height;
  bool fullscreen, force;
  bool operator==(const ResizeCall&) const = default;
};
extern std::vector<ResizeCall> resize_calls;
// Called inside the resize_d3d double when set.
extern void (*inside_resize)();
