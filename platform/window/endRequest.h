// Requests to end the program that come from outside its message handling:
// SIGTERM or SIGINT, or a window the desktop took away. Inside the window layer.
#pragma once

// Takes over SIGTERM and SIGINT where they still have their default action
// (SDL's own handlers are left out): each asks the program to end.
void catch_end_signals();
// Async-signal-safe: asks the program to end.
void note_end_request();
// The window was closed through its messages: a request that needs no WM_CLOSE of its own.
void note_window_closed();
// True once for a request not yet delivered: the message pump then sends WM_CLOSE.
bool take_end_request();
