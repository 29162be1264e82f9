// The DDS header check: which files the texture manager accepts and how their
// levels are laid out. Pure, so the acceptance rules are tested without a device.
#pragma once

#include <cstdint>

#include "d3d9.h"

enum : int {
  DDS_HEADER_BYTES = 128,
  DDS_MAX_SIDE = 16384,  // larger sides are refused: their sizes would overflow
};

struct DdsLayout {
  int width, height;
  int levels;       // after the block-format limit
  D3DFORMAT format;
  bool compressed;  // DXT: levels are copied as blocks
  int level0Size;   // bytes of level 0 (blocks for DXT, rows for the rest)
  int texelBytes;   // 4, or 1 for L8; 0 for DXT
  int blockBytes;   // 8 or 16 for DXT
};

// False when the header is not one of the accepted kinds or the file is too
// short for the levels it declares.
bool check_dds(const uint8_t* file, int size, DdsLayout& out);
// Bytes of level `level` of the layout as the file holds it (0 past the last level).
int dds_level_size(const DdsLayout& d, int level);
