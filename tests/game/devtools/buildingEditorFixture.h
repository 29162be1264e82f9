// An editor with an empty scheme and a clock the tests advance.
#pragma once

#include "buildingEditor.h"
#include "misc/qy_time.h"

inline int64_t editor_test_now = 0;

inline int64_t editor_test_clock() { return editor_test_now; }

struct TestEditor : BuildingEditor {
  TestEditor() {
    scheme = new BuildingScheme();
    clock = editor_test_clock;
    editor_test_now = 1000 * time_ticks_per_sec();
  }
  ~TestEditor() {
    delete scheme;
    delete copyBuffer;
  }
  static void advanceMs(int ms) { editor_test_now += msec_to_ticks(ms); }
};

// A tile word: tile index t (stored + 1), textures, orientation.
inline uint32_t tile_word(int tile, int top = 0, int side = 0, int orient = 0) {
  return uint32_t(tile + 1) << 3 | uint32_t(top) << 10 | uint32_t(side) << 17 | uint32_t(orient);
}
