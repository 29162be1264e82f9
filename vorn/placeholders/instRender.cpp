/*
 * Empty start-up and shutdown hooks that acquire and free nothing.
 */
#include "instRender.h"

void init_inst_render_internals() {}
void close_inst_render_internals() {}
