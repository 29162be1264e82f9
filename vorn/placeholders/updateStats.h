// Placeholders for the update statistics until they are built: the main loop
// and the task that ends a step call these. Each does nothing.
#pragma once

void begin_update_stats();
void snapshot_update_stats();
