// The orientation codes as the building editor shows and turns them. Bit 0 swaps
// x and z, bit 1 mirrors z, bit 2 mirrors x; rotating and flipping are rows of
// the one tile_flip_matrix, so an edit composes exactly as placement does.
#pragma once

#include "buildingScheme.h"

// "R0" .. "FA" by code.
extern const char* const orient_names[8];

// A quarter turn and a mirror in x: rows 5 and 4 of tile_flip_matrix.
inline int orient_rotate(int code) { return tile_flip_matrix[5][code & 7]; }
inline int orient_flip(int code) { return tile_flip_matrix[4][code & 7]; }

// The orientation of a mirror image: kind 0 itself, 1 mirrored in x, 2 in z,
// 3 in both. The mirror applies after the code's own orientation, as placement
// composes, so a mirrored paste is an exact reflection also for the swapping codes.
int orient_mirror(int kind, int code);
