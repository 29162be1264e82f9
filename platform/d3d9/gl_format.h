// How each Direct3D format is stored, uploaded and sampled in GL, in one table.
#pragma once

#include "d3d9_types.h"

enum : uint8_t {
  FMT_RENDER = 1,    // can be a colour render target (with blending)
  FMT_DEPTH = 2,     // depth-stencil format
  FMT_COMPRESSED = 4,  // 4x4 blocks of blockBytes each
};

struct GlFormat {
  D3DFORMAT format;
  unsigned internalFormat;
  unsigned uploadFormat;
  unsigned uploadType;
  int blockBytes;  // bytes per texel, or per 4x4 block when compressed
  uint8_t flags;
  // Channel sources for r, g, b, a: 'R' 'G' 'B' 'A' or '0' '1'. Direct3D fills
  // missing channels with 1 where GL gives 0, and luminance spreads over rgb.
  char swizzle[5];
};

// Null for a format the layer does not support.
const GlFormat* find_gl_format(D3DFORMAT format);

// Bytes of one row of texels (or of 4x4 blocks) of a level of the given width.
int format_row_bytes(const GlFormat& f, int width);
// Number of rows (of texels or blocks) of a level of the given height.
int format_rows(const GlFormat& f, int height);
