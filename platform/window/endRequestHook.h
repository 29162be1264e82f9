// What the program does where a request to end (a signal, a close of the
// window, the window lost) arrives, before anything else sees it.
#pragma once

// The hook runs on each request: in the signal handler for a signal, so it
// must be async-signal-safe. Takes over SIGTERM and SIGINT at once, so a
// signal that comes before the window exists is a request too.
void win_on_end_request(void (*hook)());
// Runs where the display's connection is lost before the window layer can
// keep the process through the loss (before its window is made, Xlib ends the
// process once its handler returns): the program ends there, as a close does.
void win_on_early_display_loss(void (*end_now)());
