// The lowest stack address compiled code may call further from, per thread.
// Every compiled function compares rsp with it on entry and ends the process
// with the run-time error "stack overflow" below it, so script recursion
// without end never runs into the guard page. A thread that never set its
// limit has 0 there: its calls are not checked.
#pragma once

#include <cstdint>

// The limit's offset from the thread pointer (fs): the same on every thread.
int32_t zell_stack_limit_offset();
// Sets the calling thread's limit once, keeping room below it for the error's
// own report.
void zell_init_stack_limit();
