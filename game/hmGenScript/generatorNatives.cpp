// The natives that reach the terrain generators, erosion and building
// placement. The generators' requirements are fatal for native callers, so the
// natives test them first and raise a script error naming the native and the
// failed condition: a script's bad argument never ends the game.
#include <cmath>

#include "buildingScheme.h"
#include "schemeCache.h"
#include "erosion.h"
#include "hmData.h"
#include "hmGen.h"
#include "misc/qy_profiler.h"
#include "scriptErrors.h"
#include "terrainNatives.h"
#include "terrainNativesInternal.h"

void require_gen_args(const char* native, const char* failed) {
  if (failed) throw_script_error("%s(): failed %s", native, failed);
}

void require_script_area(const char* native, float x, float z, float r) {
  if (!(std::fabs(x) < 16777216.0f && std::fabs(z) < 16777216.0f)) require_gen_args(native, "|x|<2^24 && |z|<2^24");
  if (!(r <= 1024.0f)) require_gen_args(native, "radius<=1024");
}

bool place_building(int x, int z, int orient, float y, const char* name) {
  BuildingScheme* scheme = get_building_scheme(name);
  if (!scheme) return false;
  scheme->apply(x, z, orient, y, apply_cell, apply_height);
  return true;
}

void gen_fault(float cx, float cz, float dx, float dz, float height, float level, float noise,
               SqColorRamp* colors, SQVM* vm) {
  // The optional ninth argument sits in slot 10, after `this` and eight others.
  SQBool toTarget = SQFalse;
  if (sq_gettop(vm) >= 10) sq_tobool(vm, 10, &toTarget);
  float* map = toTarget ? HeightmapData::target_hmap : HeightmapData::hmap;
  HeightmapData::genFault({cx, cz}, {dx, dz}, height, level, noise, colors ? &colors->ramp : nullptr, 255, map);
}

void gen_droplet_erosion(int droplets, const sqbind::SqObject& params, SQVM* vm) {
  ProfilerBlock block("genDropletErosion", 0);
  SqErosionParams p;
  read_erosion_params(vm, params, p);
  HeightmapData::genDropletErosion(droplets, p);
}

void add_fast_noise(float minHeight, float maxHeight, SqColorRamp* colors, int alpha, float ratio) {
  require_gen_args("add_fast_noise", check_height_range(minHeight, maxHeight));
  HeightmapData::addFastNoise(minHeight, maxHeight, colors ? &colors->ramp : nullptr, alpha, ratio);
}

void add_simplex_noise(float minHeight, float maxHeight, int tile, int octaves, float persistence) {
  require_gen_args("add_simplex_noise", check_simplex_noise(minHeight, maxHeight, tile));
  HeightmapData::addSimplexNoise(minHeight, maxHeight, tile, octaves, persistence);
}

void add_voronoi_hills(int tile, float minHeight, float maxHeight, float radius) {
  require_gen_args("add_voronoi_hills", check_voronoi_tile(tile));
  HeightmapData::addVoronoiHills(tile, minHeight, maxHeight, radius);
}

void gen_voronoi_faults(int tile, float minHeight, float maxHeight, float noiseAmount, int noiseScale, int octaves,
                        float slope) {
  require_gen_args("gen_voronoi_faults", check_voronoi_tile(tile));
  HeightmapData::genVoronoiFaults(tile, minHeight, maxHeight, noiseAmount, noiseScale, octaves, slope);
}

void gen_crater(float x, float z, float radius, float depth) {
  require_script_area("gen_crater", x, z, radius);
  HeightmapData::genCrater({x, z}, radius, depth, HeightmapData::hmap);
}
