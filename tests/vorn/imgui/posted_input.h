// Mouse input posted as window events and pumped through the window layer
// into the input layer, as the real window delivers it. SDL's headers stay in
// posted_input.cpp.
#pragma once

void post_mouse_move(int x, int y);
void post_mouse_button(bool left, bool down, int x, int y);
void post_mouse_wheel(int steps, int x, int y);
void pump_window_events();
// A key pressed with the text it types (a character key's) and released.
void post_typed(char c);
// A key of that SDL name ("Backspace", "Return") pressed and released.
void post_key_tap(const char* name);
// A key of that SDL name pressed or released.
void post_key_change(const char* name, bool down);
// The window gains or loses the keyboard focus.
void post_focus(bool gained);
