// The older game's files go only with the new game's first save, all of its
// files written: a new game that is never saved leaves the older one whole. Its
// worlds go before the new files are renamed into place, so a save cut short
// between the two leaves the older game without worlds rather than the new
// game with the older game's worlds.
#include "olderGame.h"

#include <physfs.h>

#include <cstring>

#include "cont/qy_dynArray.h"
#include "misc/qy_log.h"
#include "savedGames.h"

bool slot_holds_older_game = false;

void start_game_in_slot(int slot) {
  cur_game_slot = slot;
  slot_holds_older_game = slot >= 0;
}

void save_new_universe() {
  start_game_in_slot(cur_game_slot);
  if (cur_game_slot >= 0) save_game();
}

namespace {

DynArray<TempString<260>> older_files(int slot, const AtomicSave& save) {
  DynArray<TempString<260>> out;
  char** names = PHYSFS_enumerateFiles(saved_game_path(slot, ""));
  if (!names) return out;
  for (char** n = names; *n; n++) {
    TempString<260> path = saved_game_path(slot, *n);
    if (is_slot_file_name(*n, strlen(*n)) && !save.writes(path) && is_regular_file(path)) out.push(path);
  }
  PHYSFS_freeList(names);
  return out;
}

}  // namespace

void remove_older_game(int slot, const AtomicSave& save) {
  for (const TempString<260>& path : older_files(slot, save)) {
    if (!PHYSFS_delete(path)) {
      char msg[300];
      throw OutputStream::Exception(sformat(msg, "Can't remove %s", path.buf), -1);
    }
    debug("removed %s of the game the new one replaces", path.buf);
  }
}
