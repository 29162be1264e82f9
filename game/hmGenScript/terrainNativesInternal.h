// The adaptors group A binds beside the natives of terrainNatives.h.
#pragma once

#include "scriptRamps.h"
#include "squirrel/sqbind.h"

// Raises "<native>(): failed <condition>" when failed is not null.
void require_gen_args(const char* native, const char* failed);
// A circle's centre and radius (an ellipse: each semi-axis in turn) as a script
// gave them: the native walks their bounding box cell by cell, so a centre
// beyond the float grid or a radius wider than two worlds (or NaN) is refused.
void require_script_area(const char* native, float x, float z, float r);

void add_fast_noise(float minHeight, float maxHeight, SqColorRamp* colors, int alpha, float ratio);
void add_simplex_noise(float minHeight, float maxHeight, int tile, int octaves, float persistence);
void add_voronoi_hills(int tile, float minHeight, float maxHeight, float radius);
void gen_voronoi_faults(int tile, float minHeight, float maxHeight, float noiseAmount, int noiseScale, int octaves,
                        float slope);
void gen_crater(float x, float z, float radius, float depth);

float script_fractal_noise1(float x, int octaves, SqFloatRamp* ramp, float gain);
float script_tiled_fractal_noise2(float x, float z, int period, int octaves, SqFloatRamp* ramp, float gain);
int get_noise_hash1(int x);
int get_noise_hash2(int x, int z);
