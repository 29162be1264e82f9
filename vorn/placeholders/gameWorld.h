// Placeholders for the game-object world and the game-logic module's binding
// until they provide them: what the terrain simulation calls of them.
#pragma once

struct EarthseaData;

// cur_state's terrain block, null without a world; the program links the world.
EarthseaData* cur_state_earthsea();
// The module's entry, when bound.
void spawn_water_vapor_fx(int x, int z, float y, float amount);
