// The cache of building schemes loaded by name from "buildings/%s.bld". Entries
// live until exit; a failed load is not cached, so it is tried again on the next
// request. World generation asks from a worker and the game logic from the
// main thread, so lookups are serialised by one mutex.
#pragma once

#include "buildingScheme.h"

extern DynArray<BuildingScheme*> building_schemes;

// Case-insensitive; null when the file cannot be loaded.
BuildingScheme* get_building_scheme(const char* name);
// Frees every cached scheme (at exit, and between tests).
void free_building_schemes();
