// The auxiliary library: the standard run-time error handler and call-stack print.
#pragma once
#include "squirrel.h"

void sqstd_seterrorhandlers(HSQUIRRELVM v);
void sqstd_printcallstack(HSQUIRRELVM v);
