// The world script as the headless world runs it: the mode's script opened by
// the world-script host, its generate_world called with a world name.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "landFigures.h"

// Runs generate_world(name) of the mode's world script into the terrain that
// HeightmapData addresses; returns the failure's text, "" when it ran. The
// script's phase times (its global `world_gen_times`, [label, ms] pairs) go
// to `phaseTimes`; the colours of the palette it names as its global
// `current_palette` (a row of `world_palettes`) to `palette`, by column name.
std::string run_world_script(const char* mode, const char* name, std::vector<std::pair<std::string, int>>& phaseTimes,
                             PaletteColours& palette);
void close_world_script_host();
