/*
 * Builds the frame's land, horizon and fluid geometry on the CPU for a 256 x 256 cell window
 * around the camera. `compute_view_wedge` reduces the view to two half-planes over the ground,
 * which the land and fluid builders use to skip unseen cells. The land builders also queue
 * building cells as tile instances instead of emitting land, so each is to run once per set of
 * instances. The fluid builders take the blended surfaces of `curf` and share its row and column
 * numbering.
 */
#include "hmRenderMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "buildingTiles.h"
#include "misc/qy_clipPlanes.h"
#include "misc/qy_rounding.h"
#include "misc/qy_vec4.h"

namespace {

constexpr float WEDGE_MARGIN = 1.8f;
// With zero normals this offset alone decides the test, so every cell passes.
constexpr float ACCEPT_ALL = 1000000.0f;

// A sphere of radius 0.001 at p lies outside none of the side planes.
bool inside_side_planes(__m128 p) {
  for (int i = 0; i < 4; i++) {
    const vec4float& n = cur_clip_planes[i];
    if (n.x * getx(p) + n.y * gety(p) + n.z * getz(p) + n.w > 0.001f) return false;
  }
  return true;
}

// a is the quad's first vertex; the next row lies 256 further on.
void emit_quad(uint16_t* indices, int quad, int a) {
  uint16_t* q = indices + 6 * quad;
  q[0] = uint16_t(a), q[1] = uint16_t(a + 256), q[2] = uint16_t(a + 1);
  q[3] = uint16_t(a + 1), q[4] = uint16_t(a + 256), q[5] = uint16_t(a + 257);
}

// Distances from the window's middle, 127.5, are doubled to stay in integers.
bool in_disc(int r, int c) { return (2 * r - 255) * (2 * r - 255) + (2 * c - 255) * (2 * c - 255) <= FAR_DISC; }
bool in_near_square(int r, int c) { return r >= NEAR_FIRST && r <= NEAR_LAST && c >= NEAR_FIRST && c <= NEAR_LAST; }

// The quad columns [first, last) of row r inside the wedge and the disc.
void disc_columns(const MeshInput& in, int r, int& first, int& last) {
  // A quad also needs column c + 1, so column 255 can't start one. Trimming the two ends is
  // enough, as a row cuts a disc in one unbroken run.
  in.seenColumns(r, first, last);
  last = std::min(last, HMR_WINDOW - 1);
  while (first < last && !in_disc(r, first)) first++;
  while (last > first && !in_disc(r, last - 1)) last--;
}

float blend(float a, float b, float f) { return a + (b - a) * f; }

// The first column in [lo, hi) where a monotone test changes from its value at lo, or hi.
template <class Test>
int first_change(int lo, int hi, Test test) {
  // Bisection: lo always tests like the start, and hi is the end or a column that tests
  // differently. hi itself is never tested on entry.
  bool start = test(lo);
  while (lo + 1 < hi) {
    int mid = (lo + hi) / 2;
    if (test(mid) == start) lo = mid;
    else hi = mid;
  }
  return hi;
}

float flow_speed(const HeightmapData::Water& w) {
  // The squared speed, without a root; the factor is 1 / 8192 squared. A flow of (4096, 0) gives
  // 0.25, stored as 64 in 8.8 fixed point.
  return float(int(w.flowX) * w.flowX + int(w.flowZ) * w.flowZ) * (1.0f / 67108864.0f);
}

uint16_t to_fixed_8_8(float v) { return uint16_t(int_round(256.0f * v)); }

// Foam bytes as fractions of 255, without a division per cell.
struct FoamTable {
  float v[256];
  FoamTable() {
    for (int k = 0; k < 256; k++) v[k] = float(k) / 255.0f;
  }
};
const FoamTable foam_fraction;

}  // namespace

ViewWedge compute_view_wedge(const Matrix44& camera, const Matrix44& projection) {
  // Must come first: `inside_side_planes` reads the planes this sets.
  set_frustum_planes(camera, projection);
  __m128 up = make_vec4(0, 1, 0, 0);
  // When the point straight above or below the eye is in view, the view spans every compass
  // direction and no wedge can bound it. Returning here also keeps fl below from being zero.
  if (inside_side_planes(camera.r[3] + up) || inside_side_planes(camera.r[3] - up))
    return {{0, 0}, {0, 0}, {ACCEPT_ALL, ACCEPT_ALL}};
  float fx = getx(camera.r[2]), fz = getz(camera.r[2]);
  float fl = std::sqrt(fx * fx + fz * fz);
  fx /= fl, fz /= fl;
  __m128 side = camera.r[0] / getx(projection.r[0]), lift = camera.r[1] / gety(projection.r[1]);
  float cosTheta = 1.0f;
  for (__m128 ray : {camera.r[2] + side + lift, camera.r[2] + side - lift, camera.r[2] - side + lift,
                     camera.r[2] - side - lift}) {
    float rx = getx(ray), rz = getz(ray);
    // The corner ray that strays farthest sideways from the view direction, seen from above, sets
    // the half angle.
    cosTheta = std::min(cosTheta, (fx * rx + fz * rz) / std::sqrt(rx * rx + rz * rz));
  }
  float sinTheta = std::sqrt(1.0f - cosTheta * cosTheta);
  // Taking half a cell off the camera makes a test at a cell's integer corner count for its
  // centre.
  float ax = getx(camera.r[3]) - 0.5f, az = getz(camera.r[3]) - 0.5f;
  ViewWedge w;
  // Unit normals pointing into the wedge. Facing +z with a half angle of 45 degrees they are
  // (-0.71, 0.71) and (0.71, 0.71). Being of unit length, they make the margin move each edge
  // outwards by 1.8 cells.
  w.a[0] = fx * sinTheta - fz * cosTheta, w.b[0] = fx * cosTheta + fz * sinTheta;
  w.a[1] = fx * sinTheta + fz * cosTheta, w.b[1] = fz * sinTheta - fx * cosTheta;
  for (int i = 0; i < 2; i++) w.d[i] = WEDGE_MARGIN - ax * w.a[i] - az * w.b[i];
  return w;
}

// True means the cell has been queued as a building and the caller must not emit land for it.
bool MeshInput::handOffBuilding(int x, int z) const {
  uint32_t cell = newer->surface[hmap_index(x, z)].cell();
  if (!(cell & BUILDING_TILE_MASK)) return false;
  add_building_instance(cell, x, z);
  return true;
}

void MeshInput::seenColumns(int r, int& first, int& last) const {
  first = 0, last = HMR_WINDOW;
  float z = float(cellZ(r));
  for (int k = 0; k < 2; k++) {
    // Linear in c, so along a row each edge changes its answer at most once and testing both ends
    // tells which case holds.
    auto test = [&](int c) { return wedge.a[k] * float(cellX(c)) + wedge.b[k] * z + wedge.d[k] >= 0; };
    bool atStart = test(0), atEnd = test(HMR_WINDOW - 1);
    if (!atStart && !atEnd) {
      first = last = 0;
      return;
    }
    if (atStart && atEnd) continue;
    int change = first_change(0, HMR_WINDOW, test);
    // An edge that passes at the start bounds the run on the right, otherwise on the left: changes
    // at 200 and 40 leave columns 40 to 199.
    if (atStart) last = std::min(last, change);
    else first = std::max(first, change);
  }
  if (first > last) first = last = 0;
}

int build_near_land(const MeshInput& in, NearLandInstance* out) {
  int count = 0;
  for (int r = NEAR_FIRST; r <= NEAR_LAST; r++) {
    for (int c = NEAR_FIRST; c <= NEAR_LAST; c++) {
      int x = in.cellX(c), z = in.cellZ(r);
      // Visibility is tested first, so that unseen buildings are not queued.
      if (!in.sees(r, c) || in.handOffBuilding(x, z)) continue;
      // Bits 0 to 3 mark the sides -z, +z, -x and +x that border a building or the end of the near
      // square. The square's first corner, with no building beside it, gets 1 + 4 = 5.
      int flags = (r == NEAR_FIRST || in.isBuilding(x, z - 1)) | (r == NEAR_LAST || in.isBuilding(x, z + 1)) << 1 |
                  (c == NEAR_FIRST || in.isBuilding(x - 1, z)) << 2 | (c == NEAR_LAST || in.isBuilding(x + 1, z)) << 3;
      out[count++] = {int16_t(x), int16_t(z), flags};
    }
  }
  return count;
}

int build_far_land(const MeshInput& in, uint16_t* indices) {
  int quads = 0;
  for (int j = 0; j < HMR_WINDOW - 1; j++) {
    int first, last;
    disc_columns(in, j, first, last);
    for (int c = first; c < last; c++) {
      // The near square is tested first: `build_near_land` queues its buildings, and asking again
      // here would queue them twice.
      if (in_near_square(j, c) || in.handOffBuilding(in.cellX(c), in.cellZ(j))) continue;
      emit_quad(indices, quads++, HMR_WINDOW * j + c);
    }
  }
  return quads;
}

void build_horizon(const MeshInput& in, HorizonVertex* out) {
  // Snapped down to multiples of 4, so the vertices stay on the same cells while the camera moves
  // by less. cx = 300 gives -211, then -212.
  int x0 = (in.cx - 511) & ~3, z0 = (in.cz - 511) & ~3;
  for (int i = 0; i < HMR_WINDOW; i++) {
    for (int k = 0; k < HMR_WINDOW; k++) {
      int x = x0 + 4 * k, z = z0 + 4 * i, n = hmap_index(x, z);
      float older = float(std::abs(in.older->water[n].depth())), newer = float(std::abs(in.newer->water[n].depth()));
      out[HMR_WINDOW * i + k] = {int16_t(x), int16_t(z), blend(older, newer, in.f) / DEPTH_SCALE};
    }
  }
}

void build_fluid_vertices(const MeshInput& in, const FluidSurface* curf, bool highQuality, FluidVertex* water,
                          FluidVertex* lava) {
  for (int r = 0; r < HMR_WINDOW; r++) {
    // The row's start is found once; x, wrapped to the map's width, then fills the low bits.
    int z = in.cellZ(r), row = hmap_index(0, z);
    for (int c = 0; c < HMR_WINDOW; c++) {
      int x = in.cellX(c), n = HMR_WINDOW * r + c, i = row | (x & (HMAP_SIZE - 1));
      const HeightmapData::Water &older = in.older->water[i], &newer = in.newer->water[i];
      float foam = blend(foam_fraction.v[older.foam()], foam_fraction.v[newer.foam()], in.f);
      FluidVertex& w = water[n];
      FluidVertex& l = lava[n];
      w.x = l.x = int16_t(x), w.z = l.z = int16_t(z);
      // May be NO_FLUID; `build_fluid_quads` emits no quad that uses such a vertex.
      w.height = curf[n].water, l.height = curf[n].lava;
      if (highQuality) {
        uint16_t speed = to_fixed_8_8(blend(flow_speed(older), flow_speed(newer), in.f));
        w.tail.packed = {to_fixed_8_8(foam), speed};
        l.tail.packed = {0, speed};
      } else {
        w.tail.foam = foam, l.tail.foam = 0;
      }
    }
  }
}

void build_fluid_quads(const MeshInput& in, const FluidSurface* curf, uint16_t* waterIB, int* waterQuads,
                       uint16_t* lavaIB, int* lavaQuads) {
  *waterQuads = *lavaQuads = 0;
  for (int r = 0; r < HMR_WINDOW - 1; r++) {
    int first, last;
    disc_columns(in, r, first, last);
    for (int c = first; c < last; c++) {
      const FluidSurface* p = curf + HMR_WINDOW * r + c;
      const FluidSurface* q = p + HMR_WINDOW;
      int n = HMR_WINDOW * r + c;
      // All four corners need a surface. On the land side it comes from the shore cells
      // `updateFlowHt` filled in, so the fluid runs up to the land instead of ending a cell short.
      if (p[0].water != NO_FLUID && p[1].water != NO_FLUID && q[0].water != NO_FLUID && q[1].water != NO_FLUID)
        emit_quad(waterIB, (*waterQuads)++, n);
      if (p[0].lava != NO_FLUID && p[1].lava != NO_FLUID && q[0].lava != NO_FLUID && q[1].lava != NO_FLUID)
        emit_quad(lavaIB, (*lavaQuads)++, n);
    }
  }
}
