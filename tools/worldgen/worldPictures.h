// Pictures of a generated world for people to look at: heights in grey, the
// hill-shaded surface with water, lava and foam, the marks and the building
// cells, each 512 x 512 with row z = 0 at the top.
#pragma once

#include <string>

#include "gen/earthseaData.h"

// PNG files "heights.png", "surface.png", "marks.png" and "buildings.png" in
// the folder `dir`, replaced as a set: each is written to a temporary file
// beside it and all are renamed into place once all are complete, so that a
// failure (a full disk) leaves the folder's earlier set whole and no
// temporary behind. Returns the failure with the system's reason, "" when
// the set was replaced.
std::string write_world_pictures(const EarthseaData& world, const std::string& dir);
