// The script binding library: everything a subsystem needs to bind natives to a
// Squirrel VM and to hold and call script values.
#pragma once

#include "squirrel/sqbind_class.h"
#include "squirrel/sqbind_convert.h"
#include "squirrel/sqbind_core.h"
#include "squirrel/sqbind_func.h"
#include "squirrel/sqbind_object.h"
#include "squirrel/sqbind_slots.h"
#include "squirrel/sqbind_tags.h"
