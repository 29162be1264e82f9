// The world script's constants, in the const table so scripts compiled after
// registration see them folded in.
#include "keyBindings.h"
#include "squirrel/sqbind.h"
#include "worldScriptRegistry.h"

namespace {

struct IntConstant {
  const char* name;
  int value;
};

const IntConstant int_constants[] = {
    {"HMAP_SIZE", 512},    {"HMAP_SIZE_SHIFT", 9}, {"MARK_OBJ", 1},     {"MARK_PLACE", 2},
    {"MARK_HOUSE", 4},     {"MARK_WATER", 8},      {"MARK_PLACEMENT", 7}, {"DEMO", 0},
    {"MOVE_STATIC", 0},    {"MOVE_SURFACE", 1},    {"MOVE_FLOAT", 2},   {"MOVE_FLY", 3},
    {"COLL_PLAYER", 1},    {"COLL_ACTOR", 2},      {"COLL_MISSILE", 4}, {"COLL_FOLIAGE", 8},
    {"COLL_MANA", 16},
};

}  // namespace

void bind_world_script_constants(SQVM* vm, const char* modeId) {
  for (const IntConstant& c : int_constants) sqbind::bindConstant(vm, c.name, c.value);
  // B_forward .. B_move_sun: the button indices, named as the settings name them.
  for (int i = 0; i < NUM_BUTTONS; i++) sqbind::bindConstant(vm, button_info[i].configKey, i);
  sqbind::bindConstant(vm, "UPDATE_RATE", 20);
  sqbind::bindConstant(vm, "TIME_STEP_MS", 50);
  sqbind::bindConstant(vm, "TIME_STEP", 0.05);
  sqbind::bindConstant(vm, "SLOW_UPDATE_STEP", 0.5f);
  sqbind::bindConstant(vm, "game_mode_id", modeId);
}
