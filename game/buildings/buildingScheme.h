// A building scheme: the layout of one building on the terrain's cell grid, a
// rectangle of building cells with the land heights at their corners.
//
// The rectangle is in world cells: cells x <= cx < x + w, z <= cz < z + h, and
// corners x <= cx <= x + w, z <= cz <= z + h, both stored row by row. Editing
// grows and shrinks the rectangle around world coordinates, so cells and corners
// keep their world position while the origin moves. A cell is "used" when it has
// a tile or a non-zero flag byte; placement visits the cells with a tile or the
// selected bit (BUILDING_PLACED_MASK) and the corners touching them.
#pragma once

#include <functional>

#include "cont/qy_dynArray.h"
#include "cont/qy_string.h"
#include "gen/earthseaData.h"

class InputStream;
class OutputStream;

constexpr uint32_t BUILDING_TILE_MASK = 0x3F8;
constexpr uint32_t BUILDING_SELECTED = 0x1000000;
constexpr uint32_t BUILDING_PLACED_MASK = BUILDING_TILE_MASK | BUILDING_SELECTED;
constexpr uint32_t BUILDING_SCHEME_VERSION = 0x15072300;

// The orientation of a cell of code r placed with orientation c is [r][c].
// Bit 0 swaps x and z, bit 1 mirrors z, bit 2 mirrors x (mirrors first).
extern const unsigned char tile_flip_matrix[8][8];

struct BuildingScheme {
  // Invariant: heights.size() == (w + 1) * (h + 1), cells.size() == w * h.
  int x = 0, z = 0;  // world cell of the first cell
  int w = 0, h = 0;  // >= 0
  DynArray<float> heights;
  DynArray<BuildingCell> cells;
  String name;  // the scheme cache's name; empty outside it

  using CellFn = std::function<void(int x, int z, BuildingCell cell)>;
  using HeightFn = std::function<void(int x, int z, float height)>;

  BuildingScheme() { heights.push(0.0f); }

  static bool isUsed(BuildingCell c) { return (c.raw & BUILDING_TILE_MASK) || c.upper; }

  // Every cell and corner zero.
  void reset(int x, int z, int w, int h);
  // The rectangle [x0, x1) x [z0, z1) keeping the overlap; a negative size or
  // the same rectangle changes nothing.
  void resize(int x0, int z0, int x1, int z1);
  // Shrinks to the bounding box of the used cells; without one, the empty
  // scheme at (0, 0).
  void trim();
  // Grow the rectangle as needed, then store (world coordinates).
  void setCell(int cx, int cz, BuildingCell cell);
  void setHeight(int cx, int cz, float height);
  // 0 outside the rectangle (world coordinates).
  BuildingCell getCell(int cx, int cz) const;
  float getHeight(int cx, int cz) const;

  // Places the scheme at (px, pz) with an orientation: every placed cell, row by
  // row, then every corner touching one, row by row, with dy added.
  void apply(int px, int pz, int orient, float dy, const CellFn& setCellFn, const HeightFn& setHeightFn) const;

  // The scheme file. Loading replaces the scheme only when the whole file was
  // read (throws InputStream::Exception otherwise) and returns false when a tile
  // or texture name had to be replaced by "flat" or "floor".
  bool load(InputStream& in);
  void save(OutputStream& out) const;
  // Through the virtual file system; error (may be null) gets the failure or
  // the warning text. True also when names were replaced.
  bool load(const char* path, String* error);
  // Over the file the virtual path lies in, else under the program folder;
  // written beside it first, so a failure leaves the old file.
  bool save(const char* path) const;
};
