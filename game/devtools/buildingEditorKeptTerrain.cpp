// The terrain the editor found. Laying the scheme levels its ground and drains
// the seas and lava that would flood it, and the world's own simulation runs on
// underneath; leaving the editor puts the whole terrain back as it was kept, so
// nothing of the drained ground, the emptied seas or what flowed meanwhile
// reaches a save. Every layer is copied: the rebuild touches all four (the tile
// bits of every surface word among them).
#include <algorithm>

#include "buildingEditor.h"
#include "hmData.h"

namespace {

template <class Cell>
void copy_layer(Cell* to, const Cell* from) {
  std::copy_n(from, HMAP_CELLS, to);
}

}  // namespace

void BuildingEditor::keepTerrain() {
  keptTerrain = new EarthseaData;
  copy_layer(keptTerrain->hmap, HeightmapData::hmap);
  copy_layer(keptTerrain->targetHmap, HeightmapData::target_hmap);
  copy_layer(keptTerrain->water, &HeightmapData::water_cell(0));
  copy_layer(keptTerrain->surface, HeightmapData::surface);
}

void BuildingEditor::putTerrainBack() {
  if (!keptTerrain) return;
  copy_layer(HeightmapData::hmap, keptTerrain->hmap);
  copy_layer(HeightmapData::target_hmap, keptTerrain->targetHmap);
  copy_layer(&HeightmapData::water_cell(0), keptTerrain->water);
  copy_layer(HeightmapData::surface, keptTerrain->surface);
  dropKeptTerrain();
}

void BuildingEditor::dropKeptTerrain() {
  delete keptTerrain;
  keptTerrain = nullptr;
  forgetLastGround();
}

void copy_newest_terrain(EarthseaData* to) {
  if (!to || to->hmap == HeightmapData::hmap) return;
  copy_layer(to->hmap, HeightmapData::hmap);
  copy_layer(to->targetHmap, HeightmapData::target_hmap);
  copy_layer(to->water, &HeightmapData::water_cell(0));
  copy_layer(to->surface, HeightmapData::surface);
}
