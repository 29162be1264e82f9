// Keys, text and the wheel posted as window events, as the real window delivers them
// (SDL's headers stay in the .cpp).
#pragma once

enum class DevKey { Escape, Enter, Up, Down, Ctrl, Shift, Alt };

void post_key(DevKey key, bool down);
void post_text(const char* text);
// Wheel notches, positive away from the user.
void post_wheel(int notches);
// A key by its virtual-key code, posted as the scan code the window layer maps to it.
void post_vk(int vk, bool down);
