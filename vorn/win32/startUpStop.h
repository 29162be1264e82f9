// A request to end the program (a signal, a close of the window, the window
// lost) that comes during the start-up stops it at its next step: the steps
// give way at these points, between files and shaders, and the entry then runs
// the orderly shutdown of what was opened.
#pragma once

// Thrown on the main thread by a stop point; the entry catches it.
struct StartUpStopped {};

// Between these the main thread's stop points give way to a request to end.
// The start-up ends its stoppable part before the start's own scripts run,
// which a throw must not cross.
void begin_stoppable_start_up();
void end_stoppable_start_up();
// Throws StartUpStopped on the main thread of a stoppable start-up asked to end.
void start_up_stop_point();
