// The script call profiler: a native debug hook that logs every script function
// call lasting at least a threshold, innermost first, indented by depth. Its
// state is process-wide, so profiling two VMs at once mixes their stacks.
#pragma once

#include <cstdint>

#include "cont/qy_dynArray.h"
#include "squirrel.h"

extern DynArray<int64_t> script_profile_stack;  // start ticks of the calls not yet returned
extern int64_t script_profile_min_ticks;        // shorter calls are not logged

void start_script_profiling(SQVM* vm, int ms);
void stop_script_profiling(SQVM* vm);
