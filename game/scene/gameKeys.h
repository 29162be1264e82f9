// Keys that work in every mode outside the module's screens (Print Screen,
// Escape) and, with developer keys on, the developer keys. The modes call them
// from their update, so a key counts when it went down or up since the
// previous step. Main thread only.
#pragma once

extern bool show_fps;
extern bool use_fog;
extern bool game_paused;          // the play and developer modes add no world task
extern bool sound_event_logging;  // shown in the visual log

void handle_game_keys(bool devKeys);
void handle_dev_keys();
// The Steam overlay callback (331); its record is one byte, non-zero when the overlay opens.
void on_steam_overlay_activated(void* param);
