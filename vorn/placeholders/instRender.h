// Placeholders for the instanced mesh renderers (world rendering) until they
// provide them: their shared resources at start-up and shutdown. Each does
// nothing here. The instanced renderers delete this file and its .cpp.
#pragma once

void init_inst_render_internals();
void close_inst_render_internals();
