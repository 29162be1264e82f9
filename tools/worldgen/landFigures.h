// Figures of a generated land for people judging it: how much of it a walker
// can climb, how much is cliff, how much lies under water, its height range,
// and how its dry ground divides among the palette's colours.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gen/earthseaData.h"

// A palette's colours by column name, 0xAARRGGBB.
using PaletteColours = std::vector<std::pair<std::string, uint32_t>>;

struct LandFigures {
  // Shares of all cells, 0..1. The slope is the land's own (under water too),
  // from central differences over one cell each way.
  double walkable = 0;    // slope under 30 degrees
  double steep = 0;       // slope over 45 degrees
  double underWater = 0;  // positive fluid depth
  double underLava = 0;   // negative fluid depth
  float lowest = 0, highest = 0;
  // Per land colour of the palette (all but "water", "lava", "sky" and "map"),
  // the share of dry cells whose seen colour (ground under its cover) lies
  // nearest to it; in the palette's order.
  std::vector<std::pair<std::string, double>> bands;
};

LandFigures measure_land(const EarthseaData& world, const PaletteColours& palette);
// The cell's ground colour with its cover laid over by the cover's alpha.
uint32_t seen_colour(const HeightmapData::Surface& s);
