// The loading screen shown while a world is generated or loaded: the last
// rendered frame blurred and tinted (the first time in a run a logo screen
// instead), a status text, an optional progress bar and a turning icon. Any
// thread may set the text and progress; everything else is the main thread's.
#pragma once

#include <mutex>

#include "cont/qy_string.h"
#include "renderBatch.h"

struct Texture;

extern bool show_loading_screen;  // frames show the loading screen, not the world
extern std::mutex loading_mutex;  // guards loading_text and loading_progress
extern String loading_text;       // null when empty
extern float loading_progress;    // below 0: no bar
extern bool loading_bg_grabbed;   // cleared by every frame drawn without the loading screen
extern Texture* loading_bg;       // scene_color_tex once a frame was grabbed
extern bool loading_bg_fresh;     // a new background waits to be processed once
extern bool logo_pending;         // the next processed background becomes the logo screen
extern float loading_phase;       // the spinner's angle, radians
extern StdRenderBatchState ui_image_state;  // draws loading_bg

// Replaces the text (copied; null or empty leaves none) and the progress.
void show_progress(const char* text, float progress);
// The frame while show_loading_screen is set: the first one grabs the background.
void render_loading_frame();
void draw_loading_screen(const char* text, float progress);
// The renderer's start-up splash, in the loading screen's layout once the GUI
// font and icons are loaded.
void render_splash();
// The back buffer becomes the next loading background.
void grab_scene_image();
// The spinner's start: one xorshift64* step from the clock ticks (1 for 0), as an angle in [0, 2pi).
float loading_start_angle(uint64_t ticks);
