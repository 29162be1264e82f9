// The new-game screen's modes from the gameplay-mode scan: every mode but the
// menu's own background world, titled by its info table (its folder name when
// the table has no title), keeping saves unless the table says "noSavedGame".
#include <cstring>

#include "gameplayModes.h"
#include "menus.h"

DynArray<MenuGameMode> list_new_game_modes() {
  DynArray<MenuGameMode> out;
  sqbind::SqObject modes = scan_gameplay_modes();
  for (int i = 0; i < modes.size(); i++) {
    sqbind::SqObject info = modes.getSlot<sqbind::SqObject>(i);
    const char* id = info.getSlot<const char*>("id");
    if (strcmp(id, main_menu_mode_id) == 0) continue;
    MenuGameMode m;
    m.id = id;
    m.title = info.has("title") ? info.getSlot<const char*>("title") : id;
    m.keepsSaves = !info.has("noSavedGame") || !info.getSlot<bool>("noSavedGame");
    out.push(m);
  }
  return out;
}
