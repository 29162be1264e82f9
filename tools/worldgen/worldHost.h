// The world script as the headless world runs it: the mode's script opened by
// the world-script host, its generate_world called with a world name.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Runs generate_world(name) of the mode's world script into the terrain that
// HeightmapData addresses; returns the failure's text, "" when it ran. The
// script's phase times (its global `world_gen_times`, [label, ms] pairs) go
// to `phaseTimes`.
std::string run_world_script(const char* mode, const char* name, std::vector<std::pair<std::string, int>>& phaseTimes);
void close_world_script_host();
