// Pictures of a generated world for people to look at: heights in grey, the
// hill-shaded surface with water, lava and foam, the marks and the building
// cells, each 512 x 512 with row z = 0 at the top.
#pragma once

#include "gen/earthseaData.h"

// PNG files "<prefix>heights.png", "surface.png", "marks.png" and
// "buildings.png" in the virtual file system's write folder; false when one
// could not be written.
bool write_world_pictures(const EarthseaData& world, const char* prefix);
