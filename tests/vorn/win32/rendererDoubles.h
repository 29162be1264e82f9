// Test doubles for the renderer functions the platform layer calls.
#pragma once

#include <vector>

#include "renderer.h"

struct ResizeCall {
  int width, height;
  bool fullscreen, force;
  bool operator==(const ResizeCall&) const = default;
};
extern std::vector<ResizeCall> resize_calls;
