// For the programs that link the terrain without the game-object world: no
// current state, so the fluid step's entry finds no block.
#include "gen/earthsea.h"

EarthseaData* cur_state_earthsea() { return nullptr; }
