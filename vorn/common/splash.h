// The plain loading screen, drawn with the bitmap font until the scene's own
// splash can be drawn.
#pragma once

#include "misc/qy_utils.h"

extern TempString<256> splash_text;
extern float splash_progress;  // 0 to 1; negative hides the bar

// Sets the text and progress and shows a frame at once.
void show_splash(const char* text, float progress);
void render_basic_splash();
