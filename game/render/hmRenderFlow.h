// The terrain renderer's history of fluid surfaces: the newest two uploads per
// cell, the shore cells filled in so fluid quads reach the land, and the window
// `curf` blended for the frame.
#pragma once

#include <cfloat>

#include "cont/qy_dynArray.h"
#include "gen/earthseaData.h"

constexpr float NO_FLUID = -FLT_MAX;
constexpr int HMR_WINDOW = 256;  // the per-frame window around the camera cell
constexpr int HMR_WINDOW_CELLS = HMR_WINDOW * HMR_WINDOW;
constexpr int FLOW_WINDOW = 264;  // the history window: 4 cells wider on each side
constexpr float FLUID_DEPTH_MIN_HIGH = 0.01f;
constexpr float FLUID_DEPTH_MIN_LOW = 0.1f;

struct FluidSurface {
  float water;
  float lava;
};

struct HeightHistory {
  DynArray<FluidSurface> heightHistory;  // two slots per cell, side by side
  DynArray<FluidSurface> curf;           // row r, column c: cell (cx - 128 + c, cz - 128 + r)
  int historySlot = 0;                   // the slot with the newest surfaces

  HeightHistory();
  // Both slots of every cell without fluid, so the next frame shows the newest upload as is.
  void reset();
};

namespace HeightmapRenderer {

// Writes the other slot for the 264 x 264 window around (cx, cz) and makes it the newest.
// Depths of at most tau count as dry.
void updateFlowHt(HeightHistory& h, const float* land, const HeightmapData::Water* water, int cx, int cz, float tau);
// Blends the two slots by f into `curf` for the window around (cx, cz).
void updateCurf(HeightHistory& h, int cx, int cz, float f);

}  // namespace HeightmapRenderer
