// Test helpers: the building tile and texture tables set by name, and scheme
// comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "buildingScheme.h"
#include "buildingTables.h"

inline void set_building_tables(std::initializer_list<const char*> tiles, std::initializer_list<const char*> textures) {
  using namespace HeightmapRenderer;
  building_tiles.clear();
  building_textures.clear();
  for (const char* t : tiles) building_tiles.push().name = t;
  for (const char* t : textures) building_textures.push().name = t;
}

inline void expect_same_scheme(const BuildingScheme& a, const BuildingScheme& b) {
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.z, b.z);
  EXPECT_EQ(a.w, b.w);
  EXPECT_EQ(a.h, b.h);
  ASSERT_EQ(a.heights.size(), b.heights.size());
  ASSERT_EQ(a.cells.size(), b.cells.size());
  for (int i = 0; i < a.heights.size(); i++) EXPECT_EQ(a.heights[i], b.heights[i]) << "corner " << i;
  for (int i = 0; i < a.cells.size(); i++) EXPECT_EQ(a.cells[i].raw, b.cells[i].raw) << "cell " << i;
}

// A 2 x 1 scheme at (1, 2): a tiled cell (tile 0, top texture 1, orientation
// 5) and a selected cell without a tile.
inline BuildingScheme two_cell_scheme() {
  BuildingScheme s;
  s.reset(1, 2, 2, 1);
  const float heights[6] = {0.0f, 0.5f, 1.0f, 0.0f, 0.0f, 2.0f};
  memcpy(s.heights.data, heights, sizeof(heights));
  s.cells[0] = BuildingCell(0x40D);
  s.cells[1] = BuildingCell(BUILDING_SELECTED);
  return s;
}
