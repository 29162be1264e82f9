// The camera lifted out of a terrain it stands in: a world made, loaded or
// given back around it may have land or sea where it hangs.
#pragma once

// Raises the camera, without a sweep, until it clears the land and fluid
// around it; a camera above them stays.
void raise_camera_out_of_terrain();
