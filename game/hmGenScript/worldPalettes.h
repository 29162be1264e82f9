// The colour palettes file "gen/palettes.csv": a header row of column names,
// then one row per palette, read into the script global `world_palettes`
// (palette name -> {column name -> value}).
#pragma once

struct SQVM;

extern const char* const world_palettes_path;

// Raises "can't open %s" or "error reading %s" with the path.
void load_world_palettes(SQVM* vm);
// The file watcher saw the file read last and its time changed since.
bool world_palettes_changed();
