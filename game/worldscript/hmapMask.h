// HmapMask: a float per cell of the 512 x 512 terrain torus, the script class
// "HmapMask" of the world script, for heights, weights, noise and distances
// that scripts compute before applying them to the terrain.
//
// Cell (x, z) is values[(z << 9) | x], coordinates wrapped; nothing else is
// kept. One engine-heap block owned by its script instance.
#pragma once

#include <cstddef>

#include "maskGrid.h"
#include "scriptRamps.h"
#include "squirrel/sqbind.h"

struct HmapMask {
  float values[MASK_CELLS];

  explicit HmapMask(float fill);

  // The engine heap; a failure is the script error "HmapMask: out of memory".
  static void* operator new(size_t size);
  static void operator delete(void* p) noexcept;

  float& at(int x, int z) { return values[pack_cell(x, z)]; }

  // The script methods.
  float getraw(int x, int z);
  // Bilinear between the four wrapped cells around (x, z).
  float get(float x, float z);
  void set(int x, int z, float v);
  void copyFrom(HmapMask* other);
  sqbind::SqObject calcMinMax(SQVM* vm);
  // fn(x, z, v) replaces each cell of the closed rectangle; x and z unreduced.
  void processRect(float x0, float z0, float x1, float z1, const sqbind::SqObject& fn, SQVM* vm);
  void processAll(const sqbind::SqObject& fn, SQVM* vm);
  // One fitted plane per Voronoi cell of a tile x tile grid (tile capped at 512).
  HmapMask* voronoiMosaic(int tile, float flatten, float blend);

  // The class functions; each returns a new mask.
  static HmapMask* fastNoise(float a, float b);
  static HmapMask* fromHeight();
  static HmapMask* fromSlope();
  static HmapMask* fromWater();
  static HmapMask* fromSimplexNoise(float amp, float scale, int octaves, SqFloatRamp* ramp, float persistence);
  // A tile below 1 is an error, raised before any draw.
  static HmapMask* fromVoronoiHills(int tile, float minHeight, float maxHeight, float radius);
  static HmapMask* fromVoronoiFaults(int tile, float minHeight, float maxHeight, float noiseAmount, int noiseScale,
                                     int octaves, float slope);
  static HmapMask* fromMinMax(HmapMask* lo, HmapMask* hi, HmapMask* t, float mul, float add);
};
// Smallest and largest of a 512 x 512 field, one pass four lanes at a time.
void field_min_max(const float* values, float& lo, float& hi);

SQBIND_CLASS(HmapMask, "HmapMask", HeapBlock);

// The class and the root functions registered with it.
void bind_hmapmask(SQVM* vm);

// The surface recolouring root functions (registered by bind_hmapmask).
void repaint_land(const sqbind::SqObject& fn, SQVM* vm);
void recolor_by_height(SqColorRamp* ramp, HmapMask* source);
void recolor_land4(ScriptColor c0, ScriptColor c1, ScriptColor c2, ScriptColor c3);
