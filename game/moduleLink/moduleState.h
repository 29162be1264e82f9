// Globals that hold state for the game-logic module, zero at start but for the
// spell selection (-1, none). The
// executable reads a few (the menu's close request, the debug switches); the
// rest are the module's own, kept here so that they outlive nothing it owns.
#pragma once

#include <cstdint>

#include "ecs/qy_entityId.h"

// X(type, name, value at start)
#define QY_MODULE_STATE(X)                   \
  X(bool, speedup_gatherers, false)          \
  X(bool, mana_cheat, false)                 \
  X(bool, need_game_restart, false)          \
  X(bool, should_close_game_menu, false)     \
  X(int, crosshair_type, 0)                  \
  X(bool, spells_ui_active, false)           \
  X(bool, map_opened, false)                 \
  X(bool, force_dev_map, false)              \
  X(bool, use_visual_debug, false)           \
  X(bool, show_objects_window, false)        \
  X(bool, pin_objects_window, false)         \
  X(bool, debug_pathfinding, false)          \
  X(bool, debug_obstacles, false)            \
  X(bool, debug_perception, false)           \
  X(bool, debug_colliders, false)            \
  X(bool, debug_gameplay, false)             \
  X(bool, debug_misc, false)                 \
  X(bool, debug_ik, false)                   \
  X(bool, debug_ik_targets, false)           \
  X(int, earthsea_offset, 0)                 \
  X(float, water_vapor_accum, 0.0f)          \
  X(GameObjId, selected_debug_object, {})    \
  X(GameObjId, local_player, {})             \
  X(bool, force_gameobj_reload, false)       \
  X(int, spell_selection_input, -1) /* none; the play mode consumes it */ \
  X(int, spell_slot_selected, 0)

#define QY_MODULE_STATE_DECLARE(type, name, value) extern type name;
QY_MODULE_STATE(QY_MODULE_STATE_DECLARE)
#undef QY_MODULE_STATE_DECLARE
