// Pictures of a generated world for people to look at: heights in grey, the
// hill-shaded surface with water (in the palette's colour), lava and foam, the marks and the building
// cells, each 512 x 512 with row z = 0 at the top.
#pragma once

#include <string>

#include "gen/earthseaData.h"
#include "landFigures.h"

// PNG files "heights.png", "surface.png", "marks.png" and "buildings.png" in
// the folder `dir`, replaced as a set: each is written to a temporary file
// beside it and all are renamed into place once all are complete, so that a
// failure (a full disk) leaves the folder's earlier set whole and no
// temporary behind. Returns the failure with the system's reason, "" when
// the set was replaced. `palette` is the one the world was coloured with.
std::string write_world_pictures(const EarthseaData& world, const PaletteColours& palette, const std::string& dir);
