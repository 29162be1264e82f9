// The effects script host: a reloadable VM of its own running "test/fx.nut",
// which spawns particles from parameter tables and gets an "update_fx" hook.
// Nothing in the game opens it; a caller that does drives it from one thread:
// init, then update once per step and the reload check once a second, then
// release. Every script error lands on the error bar as "Error in fx script:".
#pragma once

#include <emmintrin.h>

#include "sqVMReload.h"

extern SqReloadableVM fx_script_vm;

void init_fx_script();
void update_fx_script(float dt);
void check_fx_script_reload();
void release_fx_script();
// Calls the script's root function `name` with three vectors and a number;
// errors never reach the caller.
void call_fx_script(const char* name, __m128 a, __m128 b, __m128 c, float d);
