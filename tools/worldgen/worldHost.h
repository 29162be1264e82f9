// The world script as the headless world runs it: the mode's script opened by
// the world-script host, its generate_world called with a world name.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "landFigures.h"

// Opens the mode's world script; returns why it can't generate, "" when it
// loaded: the first file that does not compile ("file(line,column): error:
// message"), else the first fault of the load ("file(line): ERROR: message
// (in function())"), a missing generate_world, or what the load put on the
// error bar. Where the game goes on without such a file or fault, the tool
// stops: a world made by part of a script shows nothing of the script.
std::string open_world_script(const char* mode);
// Runs generate_world(name) of the open world script into the terrain that
// HeightmapData addresses; returns the failure's text, the script's fault
// with its file and line where it has one, "" when it ran. The
// script's phase times (its global `world_gen_times`, [label, ms] pairs) go
// to `phaseTimes`; the colours of the palette it names as its global
// `current_palette` (a row of `world_palettes`) to `palette`, by column name.
std::string run_world_script(const char* name, std::vector<std::pair<std::string, int>>& phaseTimes,
                             PaletteColours& palette);
void close_world_script_host();
