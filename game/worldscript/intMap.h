// IntMap: a 32-bit integer per cell of the 512 x 512 terrain torus, the script
// class "IntMap" of the world script, for labelling cells (region numbers,
// object ids, counters).
//
// Cell (x, z) is values[(z << 9) | x], coordinates wrapped. The bounds record is
// the cyclic rectangle of the non-zero cells, cached like BitMap's: every write
// clears boundsValid. One engine-heap block owned by its script instance.
#pragma once

#include <cstddef>
#include <cstdint>

#include "maskGrid.h"
#include "squirrel/sqbind.h"

struct IntMap {
  uint32_t values[MASK_CELLS];
  int x0, z0, w, h;  // the smallest cyclic rectangle holding every non-zero cell
  bool boundsValid;

  explicit IntMap(uint32_t fill);

  // The engine heap; a failure is the script error "IntMap: out of memory".
  static void* operator new(size_t size);
  static void operator delete(void* p) noexcept;

  uint32_t& at(int x, int z) { return values[pack_cell(x, z)]; }
  void updateBounds();

  // The script methods; values travel as their 32-bit pattern.
  int get(int x, int z);
  void set(int x, int z, int v);
  int getIndex(int i);
  void setIndex(int i, int v);
  sqbind::SqObject bounds(SQVM* vm);
  int testOverlap(IntMap* other, int dx, int dz);
};
SQBIND_CLASS(IntMap, "IntMap", HeapBlock);

// The class and the cell-index root functions registered with it.
void bind_intmap(SQVM* vm);

int make_map_index(int x, int z);
int map_index_x(int i);
int map_index_z(int i);
