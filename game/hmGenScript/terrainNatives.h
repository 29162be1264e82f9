// The world script's terrain natives: brushes over the land, building
// placement, the generators with their requirements checked as script errors,
// erosion, the skeleton and lake operations on masks, noise over game_noise,
// and the position the script keeps between its functions. The three brushes
// are also the game-logic module's, which deforms terrain with them in play.
#pragma once

#include "bitMap.h"
#include "hmapMask.h"
#include "scriptRamps.h"
#include "squirrel/sqbind.h"

// The brushes visit the cells strictly inside the circle of radius r around
// (x, z), wrapping at the edges; r <= 0 (or a coordinate that is not finite)
// visits none. q = (d / r)^2 per cell.
// map += amount * (1 - q^exponent)
void circle_brush(float x, float z, float r, float amount, float exponent, float* map);
// map += (1 - q^exponent) * strength * (height - map)
void flatten_circle(float x, float z, float r, float height, float strength, float exponent, float* map);
// The mean of the bilinear land height at (x, z) and the cells inside.
float get_average_circle_height(float x, float z, float r, float* map);

// False when no scheme of that name can be loaded.
bool place_building(int x, int z, int orient, float y, const char* name);
// Writes the target heights when a ninth script argument is given and true.
void gen_fault(float cx, float cz, float dx, float dz, float height, float level, float noise,
               SqColorRamp* colors, SQVM* vm);
void gen_droplet_erosion(int droplets, const sqbind::SqObject& params, SQVM* vm);
void apply_geo_skeleton(HmapMask* low, HmapMask* high, HmapMask* skeleton, const sqbind::SqObject& params,
                        SQVM* vm);
// Returns the lake's level.
float carve_lake(HmapMask* a, HmapMask* b, BitMap* lake, HmapMask* dist, float depthScale);

// Kept for the world script; world generation sets it to (0, 0, 0, 1).
extern __m128 world_gen_player_pos;

// Group A of the world VM, in registration order.
void bind_terrain_natives(SQVM* vm);
