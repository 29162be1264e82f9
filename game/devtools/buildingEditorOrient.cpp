/*
 * Names the orientation codes and turns mirror kinds into rows of tile_flip_matrix.
 */
#include "buildingEditorOrient.h"

const char* const orient_names[8] = {"R0", "FD", "FZ", "R3", "FX", "R1", "R2", "FA"};

int orient_mirror(int kind, int code) {
  static const int mirror_codes[4] = {0, 4, 2, 6};
  return tile_flip_matrix[code & 7][mirror_codes[kind & 3]];
}
