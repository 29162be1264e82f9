// The two on-screen message channels as text: the error bar (one persistent
// message) and the visual log (the last 100 developer lines). They are drawn by
// the renderer after the game mode's interface.
#pragma once

#include <mutex>

#include "cont/qy_dynArray.h"

// Script error paths set the bar from tasks while the main thread draws it:
// both hold this lock while they touch error_message_text.
extern std::mutex error_message_mutex;
// NUL-terminated; an empty array means no message.
extern DynArray<char> error_message_text;

// Screen pixels from the top to the error bar's lower edge, as last drawn (0
// while no message shows): the developer overlay's windows lay themselves out
// below it.
extern int error_bar_height;
// Screen pixels from the top that the bar may reach in the frame being drawn:
// a menu sets it to the top of its highest control, so that a message coming
// while it shows hides none. The bar's drawing lifts it again (INT_MAX).
extern int error_bar_limit;

struct VisualLogLine {
  char text[128];
};
constexpr int MAX_VISUAL_LOG_LINES = 100;
// Oldest first, at most MAX_VISUAL_LOG_LINES.
extern DynArray<VisualLogLine> visual_log_lines;

// A null or empty text clears the bar (storage kept).
void set_error_message(const char* text);
// Adds a line to the bar; len < 0 means strlen, 0 or a null text changes nothing.
void append_error_message(const char* text, int len);
bool has_error_message();

// Lines longer than 127 characters are cut.
void visual_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void clear_visual_log();
