// The shared-object table of the current pass, as the readers and writers see it.
#pragma once

#include "squirrel/sqbind_object.h"

// The reference number of an array, table or instance already written in this
// pass, or -1.
int find_saved_object(const HSQOBJECT& o);
// Append the value at stack index idx: an array, table or instance being
// written, or any value being read.
void add_saved_object(SQVM* vm, int idx);
void add_loaded_object(SQVM* vm, int idx);
