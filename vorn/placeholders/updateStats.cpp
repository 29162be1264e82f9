/*
 * Both hooks are empty, so no counters are kept between steps.
 */
#include "updateStats.h"

void begin_update_stats() {}
void snapshot_update_stats() {}
