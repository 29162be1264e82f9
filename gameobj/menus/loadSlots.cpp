// The load screen's view of a slot, from the saved games.
#include <physfs.h>

#include "menus.h"
#include "savedGames.h"

MenuSlot read_menu_slot(int slot) {
  MenuSlot s;
  bool versionMismatch = false;
  s.name = get_saved_game_name(slot, versionMismatch).buf;
  if (s.name.len() > 0)
    s.state = versionMismatch ? MenuSlot::OtherVersion : MenuSlot::Readable;
  else
    s.state = PHYSFS_exists(saved_game_path(slot, "info")) ? MenuSlot::Unreadable : MenuSlot::Empty;
  return s;
}
