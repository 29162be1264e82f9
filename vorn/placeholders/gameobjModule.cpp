/*
 * Defines the shadow-caster hook, which stays null until something assigns it.
 */
#include "gameobjModule.h"

void (*render_gameobj_shadow_map)(float t) = nullptr;
