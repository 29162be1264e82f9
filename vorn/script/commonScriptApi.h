// The library every script VM of the game shares: the vector and timer classes,
// random numbers on the global generator, colour conversions and mixing, wrapping
// on the 512-cell world torus, land and water queries, and debugging aids (a
// script debug hook and a call profiler). Bound once into each script VM after
// it is opened and before its main script runs.
#pragma once

#include "colorConvert.h"
#include "squirrel.h"

void bind_common_script_api(SQVM* vm);
