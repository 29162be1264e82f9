/*
 * Carries data both ways between the world script and the map: the script's `worlds` become plain
 * icon structs, and a clicked index goes back into the universe table. Both entry points hold a
 * WorldVmEntry while they touch script values and catch SquirrelError, so a script failure ends in
 * a message and not in an exception at the caller.
 */
#include "worldIcons.h"

#include "misc/qy_messages.h"
#include "moduleState.h"
#include "universe.h"
#include "worldScriptHooks.h"
#include "worldVmEntry.h"

namespace {

float number(const sqbind::SqObject& world, const char* key, float fallback) {
  return world.has(key) ? world.getSlot<float>(key) : fallback;
}

WorldIcon read_icon(const sqbind::SqObject& world) {
  WorldIcon icon;
  icon.x = number(world, "x", icon.x);
  icon.y = number(world, "y", icon.y);
  icon.size = number(world, "size", icon.size);
  // Read as a signed int, then cast, which keeps the bits: -1 becomes 0xFFFFFFFF.
  if (world.has("color")) icon.colour = D3dColor(uint32_t(world.getSlot<int>("color")));
  if (world.has("name")) icon.name = world.getSlot<const char*>("name");
  icon.tooltip = icon.name;
  if (!world_script_hooks.get_world_tooltip.isNull()) {
    // The reference keeps the script's new string alive while it is copied.
    sqbind::SqObject tip = world_script_hooks.get_world_tooltip(world);
    if (const char* text = tip.toString()) icon.tooltip = text;
  }
  return icon;
}

}  // namespace

DynArray<WorldIcon> read_world_icons() {
  DynArray<WorldIcon> icons;
  WorldVmEntry entry;
  try {
    int count = worlds.isNull() ? 0 : worlds.size();
    for (int i = 0; i < count; i++) icons.push(read_icon(worlds.getSlot<sqbind::SqObject>(i)));
  } catch (const sqbind::SquirrelError& e) {
    show_world_script_error("Error in world script:\n%s", e.msg);
  }
  return icons;
}

void choose_world(int index) {
  WorldVmEntry entry;
  try {
    universe.setSlot("enteredWorld", index);
    // Raised only once the slot is written, so a script error leaves the menu open.
    should_close_game_menu = true;
  } catch (const sqbind::SquirrelError& e) {
    show_world_script_error("Error in world script:\n%s", e.msg);
  }
}
