// Process and main-thread priority, best effort: POSIX nice values stand in for
// the priority classes.
#pragma once

enum PriorityClass { PRIORITY_IDLE, PRIORITY_NORMAL, PRIORITY_ABOVE_NORMAL, PRIORITY_HIGH };
enum ThreadPriority { THREAD_NORMAL, THREAD_ABOVE_NORMAL, THREAD_HIGHEST };

extern int app_process_priority;  // the "process_priority" setting

// Every thread of the process gets the class's nice value; the calling thread
// gets its own priority on top.
void set_priority_levels(PriorityClass cls, ThreadPriority thread);
// Level 1 above normal, 2 or more high, anything else normal. Async-signal-safe:
// a request to end restores the program's priority where it arrives.
void apply_process_priority();
int get_process_priority();
void set_process_priority(int level);
// The nice value a class and thread priority map to.
int nice_of(PriorityClass cls, ThreadPriority thread);
