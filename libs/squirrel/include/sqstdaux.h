// The auxiliary library: the standard run-time error handler and call-stack print.
#pragma once
#include "squirrel.h"

void sqstd_seterrorhandlers(HSQUIRRELVM v);
void sqstd_printcallstack(HSQUIRRELVM v);
// The levels [*from, *to) that a call-stack print leaves out, counted as
// sq_stackinfos counts them (level 0 is the error handler's own). A runaway
// recursion is thousands of levels deep: of more than 100 levels the first and
// the last 10 are printed, the ones between are folded into one line. Of a
// shallower stack nothing is left out (*from == *to).
void sqstd_foldedlevels(HSQUIRRELVM v, SQInteger* from, SQInteger* to);
