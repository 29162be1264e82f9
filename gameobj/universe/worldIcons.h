// What the universe screen shows of the universe's worlds, read from the world
// script's `worlds` when the screen opens, and the choice it writes back.
#pragma once

#include "cont/qy_dynArray.h"
#include "cont/qy_string.h"
#include "misc/qy_color.h"

struct WorldIcon {
  float x = 0, y = 0;  // map units
  float size = 12;     // map units from the centre to the rim
  D3dColor colour = 0xFF9A9A9A;
  String name;     // written under the icon
  String tooltip;  // the world script's get_world_tooltip of the world
};

// One icon per entry of `worlds`, in order. Keys a world lacks ("x", "y",
// "size", "color", "name") keep the defaults above; a tooltip hook that is
// missing or gives no string leaves the name. A script error shows as "Error
// in world script:\n%s" and ends the list there. Main thread, between steps.
DynArray<WorldIcon> read_world_icons();

// The universe table's "enteredWorld" = index and the request to close the
// screen, so that the next update enters that world. Main thread, between steps.
void choose_world(int index);
