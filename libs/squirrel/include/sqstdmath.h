/*
 * Adds the standard math functions to a Squirrel VM.
 */
#pragma once
#include "squirrel.h"

SQRESULT sqstd_register_mathlib(HSQUIRRELVM v);
