// Generating a world: the task pair that runs the world script's
// generate_world on a worker while the main thread shows the loading screen,
// steps the new world once and makes it current; and the reload of the world
// script, which regenerates the world or the universe afterwards.
#pragma once

#include <cstdint>

class MultiTask;

// When the current generation began (ticks).
extern int64_t world_gen_start_time;

// "wgen start", main thread: the loading screen with its first text.
void begin_world_generation();
// "wgen main": a fresh world generated, stepped once and made current; every
// script error is shown and the world finished from what the script left.
void run_world_generation(const char* name);
// "wgen main" with "wgen start" as its sub-task, unscheduled. The name is
// copied (universe world names come from script values).
MultiTask* do_generate_world(const char* name);

// Re-runs the changed script files and palettes, then regenerates. A mode
// whose script failed at its switch gets its palettes and description read by
// the first reload that runs.
void reload_world_script(bool scriptsChanged, bool palettesChanged);
// Queues that reload between steps when a script file or the palettes changed.
// Changes seen while the loading screen is up wait until it is down; all of
// them then give one reload.
void check_world_script_reload();
