// BitMap: a one-bit mask over the 512 x 512 terrain torus, the script class
// "BitMap" of the world script.
//
// Row z is words 16z..16z+15; cell (x, z) is bit x mod 32 of word 16z + x/32, the
// lowest x in the lowest bit, so a row is one 512-bit little-endian number and
// shifts along x are funnel shifts across its words. Coordinates wrap (& 511).
//
// The bounds record (x0, z0, w, h, radius, area) is a cache: every write clears
// boundsValid and every reader calls updateBounds first. A mask is one block of
// the engine heap owned by its script instance, freed without a destructor.
// Operations that return a mask return a new one (the script owns it); only
// set, bitwiseInplace and randomExpand change the receiver. Random operations
// draw from game_rnd_seed in a fixed number and order (see maskGrid.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "cont/qy_dynArray.h"
#include "maskGrid.h"
#include "squirrel/sqbind.h"

struct BitMap {
  uint32_t bits[MASK_WORDS];
  int x0, z0, w, h;  // the smallest cyclic rectangle holding every set cell
  float radius;      // of the bounding circle around the rectangle's centre
  int area;          // set cells
  bool boundsValid;

  // Every word `fill`; bounds not yet computed.
  explicit BitMap(uint32_t fill);
  // Cells left as the heap gave them, for a result written whole.
  enum Unfilled { UNFILLED };
  explicit BitMap(Unfilled);
  BitMap(const BitMap&) = default;  // the whole record, bounds included

  // The engine heap; a failure is the script error "BitMap: out of memory".
  static void* operator new(size_t size);
  static void operator delete(void* p) noexcept;

  bool cell(int x, int z) const { return (bits[((z & 511) << 4) | ((x & 511) >> 5)] >> (x & 31)) & 1; }
  bool cellAt(int packed) const { return (bits[packed >> 5] >> (packed & 31)) & 1; }
  // Writes without touching boundsValid; callers clear it.
  void put(int x, int z, bool v) {
    uint32_t& word = bits[((z & 511) << 4) | ((x & 511) >> 5)];
    uint32_t bit = 1u << (x & 31);
    word = v ? word | bit : word & ~bit;
  }
  const uint32_t* row(int z) const { return bits + ((z & 511) << 4); }
  uint32_t* row(int z) { return bits + ((z & 511) << 4); }

  void updateBounds();
  // Every cell moved by (dx, dz): out cell (x, z) = cell (x - dx, z - dz).
  void movedBits(int dx, int dz, uint32_t* out) const;

  // The script methods.
  int get(int x, int z);
  void set(int x, int z, bool v);
  BitMap* makeCopy();
  BitMap* shiftedCopy(int dx, int dz);
  sqbind::SqObject bounds(SQVM* vm);
  sqbind::SqObject boundingCircle(SQVM* vm);
  int getArea();
  int testOverlap(BitMap* other, int dx, int dz);
  BitMap* floodFillMask(int x, int z);
  bool isContinuous();
  void dumpTga(const char* path);
  int findPixel(bool v);
  int testMask(BitMap* other, int flags, int dx, int dz);
  BitMap* bitwise(BitMap* other, int flags, int dx, int dz);
  void bitwiseInplace(BitMap* other, int flags, int dx, int dz);
  BitMap* inverse();
  // The radius is an optional script argument (1 when absent).
  BitMap* erode(SQVM* vm);
  BitMap* expand(SQVM* vm);
  int randomPixel();
  BitMap* randomFill(int x, int z, int count);
  bool randomExpand(int count, int tries, float dist);
  void placePoints(int n, const sqbind::SqObject& fn, SQVM* vm);
  void placeCircles(const sqbind::SqObject& radii, const sqbind::SqObject& fn, SQVM* vm);
  static BitMap* makeCircle(float cx, float cz, float r);

  // Native forms of the above.
  BitMap* erodeBy(int r);
  BitMap* expandBy(int r);
  // Packed indices of the set cells in row order; `failure` names the method for
  // an allocation error.
  void collectPlaces(DynArray<int>& places, const char* failure) const;
  // The placements: packed cells, one per point, in point order.
  void placePointsFew(const DynArray<int>& places, int n, DynArray<int>& points);
  void placePointsMany(const DynArray<int>& places, int n, DynArray<int>& points);
  void placeCircleCells(const DynArray<int>& places, const DynArray<float>& radii, DynArray<int>& points);
};
static_assert(offsetof(BitMap, bits) == 0 && sizeof(BitMap::bits) == 32768);
SQBIND_CLASS(BitMap, "BitMap", HeapBlock);

// The class with its methods, its class function and the root functions
// registered with it.
void bind_bitmap(SQVM* vm);
