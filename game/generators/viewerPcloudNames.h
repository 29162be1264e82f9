// The names of point clouds published by generator runs, for the generator
// viewer, which turns each into an object. Runs append from their threads.
#pragma once

#include <mutex>

#include "cont/qy_dynArray.h"
#include "cont/qy_string.h"

extern DynArray<String> viewer_pcloud_names;
extern std::mutex viewer_pcloud_names_mutex;

// Appends a copy (null gives an empty name) under the mutex.
void add_viewer_pcloud_name(const char* name);
