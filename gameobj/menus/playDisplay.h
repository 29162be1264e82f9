// The play display: crosshair and screen messages over the world in play.
#pragma once

// How long a screen message shows before it fades, and how long it fades.
constexpr float MESSAGE_SECONDS = 4.0f, MESSAGE_FADE_SECONDS = 1.0f;

// Entries of the module's function table. An empty text clears the message.
void show_screen_message(const char* text);
void show_screen_sub_message(const char* text);
// The play mode's interface, once per frame: crosshair, then the messages,
// then the world map while the map's button is held.
void draw_spells_ui(float t);
