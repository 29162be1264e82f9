// The shared-object table of the current pass, as the readers and writers see it.
#pragma once

#include "squirrel/sqbind_object.h"

// The reference number of the array, table or instance at stack index idx when
// this pass already wrote it; otherwise -1, and it is appended as written now.
int number_saved_object(SQVM* vm, int idx);
// Append the value at stack index idx, just read.
void add_loaded_object(SQVM* vm, int idx);
