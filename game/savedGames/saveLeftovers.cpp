// A save that was killed leaves its temporaries beside the slot's files, where
// nothing reads them; they go when the slot is next saved or loaded. Only the
// names a save writes are touched: a player's own files stay.
#include <physfs.h>

#include <cstring>

#include "atomicSave.h"
#include "misc/qy_log.h"
#include "savedGames.h"

namespace {

bool is_temporary(const char* name) {
  size_t len = strlen(name), suffix = strlen(TEMPORARY_SUFFIX);
  return len > suffix && !strcmp(name + len - suffix, TEMPORARY_SUFFIX) && is_slot_file_name(name, len - suffix);
}

}  // namespace

void remove_save_leftovers(int slot) {
  if (slot < 0) return;
  char** names = PHYSFS_enumerateFiles(saved_game_path(slot, ""));
  if (!names) return;
  for (char** n = names; *n; n++) {
    if (!is_temporary(*n)) continue;
    TempString<260> path = saved_game_path(slot, *n);
    if (!is_regular_file(path) || !PHYSFS_delete(path)) continue;
    debug("removed %s, left by a save that did not finish", path.buf);
  }
  PHYSFS_freeList(names);
}
