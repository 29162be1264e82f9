// Keys and text posted as window events, as the real window delivers them
// (SDL's headers stay in the .cpp).
#pragma once

enum class DevKey { Escape, Enter, Up, Down };

void post_key(DevKey key, bool down);
void post_text(const char* text);
