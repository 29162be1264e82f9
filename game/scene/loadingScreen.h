// The loading screen shown while a world is generated or loaded: the last
// rendered frame blurred and tinted (the first time in a run a logo screen
// instead), a status text, an optional progress bar and a turning icon. Any
// thread may set the text and progress; everything else is the main thread's.
#pragma once

#include <mutex>

#include "cont/qy_string.h"

extern bool show_loading_screen;  // frames show the loading screen, not the world
extern std::mutex loading_mutex;  // guards loading_text and loading_progress
extern String loading_text;       // null when empty
extern float loading_progress;    // below 0: no bar
extern bool loading_bg_grabbed;   // cleared by every frame drawn without the loading screen
extern float loading_phase;       // the spinner's angle, radians

// Replaces the text (copied; null or empty leaves none) and the progress.
void show_progress(const char* text, float progress);
