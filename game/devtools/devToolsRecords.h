// Small records the developer tools keep beside their editors.
#pragma once

#include <cstdint>

#include "cont/qy_string.h"

// A record of the animation-curve editor, known by the 32-bit value in its first field.
struct AnimEditorIdRecord {
  uint32_t id;

  bool operator==(uint32_t value) const { return id == value; }
};

// Two texts of the developer tools.
struct DevToolsTextPair {
  String first;
  String second;

  // The second text's block is freed before the first's; both end null.
  ~DevToolsTextPair() {
    second = String();
    first = String();
  }
};
