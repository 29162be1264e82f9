// The editor shows the scheme by rewriting the whole newest terrain: the old
// scheme's tiles and targets are wiped rather than tracked, which keeps undo,
// load and the blinking preview one simple path.
#include <cstring>

#include "buildingEditor.h"
#include "hmData.h"

void BuildingEditor::rebuildTerrain(bool testKey) {
  HeightmapData::Surface* surface = HeightmapData::surface;
  for (int i = 0; i < HMAP_CELLS; i++) surface[i].building &= ~BUILDING_TILE_MASK;
  std::memset(HeightmapData::target_hmap, 0, sizeof(float) * HMAP_CELLS);
  scheme->apply(0, 0, 0, 0.0f, apply_cell, apply_target_height);
  if (previewVisible && hoverValid && copyBuffer) placePaste(apply_cell, apply_target_height);
  if (testKey)
    std::memset(HeightmapData::hmap, 0, sizeof(float) * HMAP_CELLS);
  else
    std::memcpy(HeightmapData::hmap, HeightmapData::target_hmap, sizeof(float) * HMAP_CELLS);
  if (drainFluids)
    for (int i = 0; i < HMAP_CELLS; i++) HeightmapData::water_cell(i) = HeightmapData::Water{};
  rebuildWorld = drainFluids = false;
}

void BuildingEditor::stepPreviewBlink() {
  if (tool != Paste) {
    previewVisible = false;
    return;
  }
  if (--blinkCounter <= 0) {
    previewVisible = !previewVisible;
    blinkCounter = previewVisible ? 12 : 4;
    rebuildWorld = true;
  }
  if (previewVisible) rebuildWorld = true;
}
