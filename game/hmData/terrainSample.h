// Bilinear samples of the newest terrain at any point of the plane: the four
// surrounding cells, wrapped, interpolated along x, then along z.
#pragma once

// ix = nearest even integer to x - 0.49999988 (the floor, except within about
// 1.2e-7 below an integer), likewise iz.
float get_land_height(float x, float z);
// Signed: negative for lava.
float get_water_depth(float x, float z);
