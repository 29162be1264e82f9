// Placement marks: the mark byte of the surface cells selected by a rectangle, a
// circle or a fluid level. Setters take (value, mask): byte = value | (byte &
// ~mask). Tests take (mask, value): every selected cell must have (byte & mask)
// == value; an empty selection passes.
#pragma once

// Rows z0..z1, columns x0..x1, inclusive and wrapped; empty when x1 < x0 or z1 < z0.
void mark_rect(int x0, int z0, int x1, int z1, unsigned value, unsigned mask);
bool test_rect_mark(int x0, int z0, int x1, int z1, unsigned mask, unsigned value);
// r <= 1: the one cell (round(x), round(z)); otherwise every cell strictly inside.
void mark_circle(float x, float z, float r, unsigned value, unsigned mask);
bool test_circle_mark(float x, float z, float r, unsigned mask, unsigned value);
// Every cell whose signed fluid depth exceeds the level (lava never exceeds a
// positive level).
void mark_water(float level, unsigned value, unsigned mask);
