// Start-up and shutdown of the game layer, in their fixed orders. Main thread
// only; shutdown stops the workers first, so everything after it runs without
// concurrent tasks.
#pragma once

#include "misc/qy_system.h"

extern LibraryHandle gameobj_dll_handle;  // null before start-up binds it and after shutdown

void init_scene();
void close_scene();
// The scene's targets and shaders of the graphics quality ("blur.sh" at both,
// for the loading screen), with the shadow maps at high quality; the release
// of the targets and shaders, harmless for what was never created (the shadow
// maps close apart, earlier in shutdown).
void create_scene_targets();
void release_scene_targets();
// The start init_scene ends with: "-start"'s mode, "-slot"'s saved game (the
// main menu when the slot is empty or its load fails), else the main menu.
void choose_start();
// Loads the slot's game and enters it; a failed load leaves its message on the
// error bar and goes to the main menu. Main thread, between steps.
void enter_saved_game(int slot);
