// Binding the game-logic module: every entry resolved by name through the
// module's one export into `gameobj_func_table` at start-up, and cleared again,
// with the module's screens torn down, at shutdown. Main thread, while no task runs.
#pragma once

#include "misc/qy_system.h"

struct BaseGuiElement;

// The module's file in the program folder.
constexpr const char* GAMEOBJ_MODULE_FILE = "gameobj.so";

// A module without "get_gameobj_func_by_name" or without any one entry is fatal.
void link_gameobj(LibraryHandle module);
void unlink_gameobj();
// For the module's GUI code: every screen drops what it holds of e. Null is ignored.
void on_gui_element_destroyed(BaseGuiElement* e);
// The module's steam effect for the fluid simulation; nothing while unbound.
void spawn_water_vapor_fx(int x, int z, float y, float amount);
