// The terrain renderer's per-frame geometry over the 256 x 256 window around the
// camera cell: the view wedge, near-land instances, far-land and fluid quads,
// horizon and fluid vertices. Vertices keep unwrapped window coordinates; every
// cell lookup wraps them. Building cells are not land: the tile renderer draws them.
#pragma once

#include <cstdint>

#include "gen/earthseaData.h"
#include "hmRenderFlow.h"
#include "misc/qy_matrix.h"

constexpr int NEAR_FIRST = 95;  // window rows and columns of the 64 x 64 near square
constexpr int NEAR_LAST = 158;
constexpr int NEAR_LAND_MAX = 64 * 64;
constexpr int FAR_DISC = 67600;  // (2 x 130)^2: the land disc in doubled window units
// How far from the camera, along the ground, land is drawn in every direction:
// the far land's disc of quads within 130 cells of the camera cell ends 127
// cells past it on the window's +x and +z sides, and the camera stands up to
// half a cell off its cell; the horizon grid reaches at least 505.5 cells
// either way. The world shaders' LAND_REACH_LOW and LAND_REACH_HIGH haze the
// land out by these reaches.
constexpr float LAND_REACH_LOW = 126;
constexpr float LAND_REACH_HIGH = 500;
constexpr uint32_t BUILDING_TILE_MASK = 0x3F8;

// Two half-planes in the ground plane through the camera; a cell passes both or is unseen.
struct ViewWedge {
  float a[2], b[2], d[2];

  bool accepts(float x, float z) const { return a[0] * x + b[0] * z + d[0] >= 0 && a[1] * x + b[1] * z + d[1] >= 0; }
};

struct NearLandInstance {
  int16_t x, z;
  int32_t edgeFlags;  // bit 0: -z side, 1: +z, 2: -x, 3: +x borders far land or a building
};
static_assert(sizeof(NearLandInstance) == 8);

struct HorizonVertex {
  int16_t x, z;
  float depth;
};
static_assert(sizeof(HorizonVertex) == 8);

// High quality packs foam and speed as 8.8 fixed point; low quality has the foam as a float.
struct FluidVertex {
  int16_t x, z;
  float height;
  union {
    struct {
      uint16_t foam, speed;
    } packed;
    float foam;
  } tail;
};
static_assert(sizeof(FluidVertex) == 12);

// What the builders read: both world states' terrain blocks, the camera cell and
// the frame's interpolation fraction.
struct MeshInput {
  const EarthseaData* older;
  const EarthseaData* newer;
  int cx, cz;
  float f;
  ViewWedge wedge;

  int cellX(int c) const { return cx - HMR_WINDOW / 2 + c; }
  int cellZ(int r) const { return cz - HMR_WINDOW / 2 + r; }
  bool isBuilding(int x, int z) const { return newer->surface[hmap_index(x, z)].cell() & BUILDING_TILE_MASK; }
  // A building cell is queued for the tile renderer instead of drawn as land.
  bool handOffBuilding(int x, int z) const;
  bool sees(int r, int c) const { return wedge.accepts(float(cellX(c)), float(cellZ(r))); }
  // The columns [first, last) of window row r that pass the wedge: each
  // half-plane's test is monotone along a row, so they form one run.
  void seenColumns(int r, int& first, int& last) const;
};

// From the camera's world matrix and the projection; a camera looking steeply up
// or down accepts every cell.
ViewWedge compute_view_wedge(const Matrix44& camera, const Matrix44& projection);

// Each returns how many instances or quads it wrote.
int build_near_land(const MeshInput& in, NearLandInstance* out);
int build_far_land(const MeshInput& in, uint16_t* indices);
void build_horizon(const MeshInput& in, HorizonVertex* out);
void build_fluid_vertices(const MeshInput& in, const FluidSurface* curf, bool highQuality, FluidVertex* water,
                          FluidVertex* lava);
// Quads whose four corners all have the fluid in `curf`.
void build_fluid_quads(const MeshInput& in, const FluidSurface* curf, uint16_t* waterIB, int* waterQuads,
                       uint16_t* lavaIB, int* lavaQuads);
