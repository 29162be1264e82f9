// The slot folders: paths, the folder's native path, erasing a slot and the
// name shown for it.
#include <physfs.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "gameplayModes.h"
#include "misc/qy_messages.h"
#include "savedGames.h"
#include "sqio.h"
#include "squirrel/sqbind.h"

int cur_game_slot = -1;
char saved_games_folder[16] = "saves";

// Slot 3 with "info" gives "saves/3/info"; an empty file name gives "saves/3/", which callers use
// for the slot's folder.
TempString<260> saved_game_path(int slot, const char* file) {
  char buf[260];
  return TempString<260>(sformat(buf, "%s/%d/%s", saved_games_folder, slot, file));
}

TempString<260> get_saved_games_folder() {
  const char* dir = PHYSFS_getWriteDir();
  char buf[260];
  snprintf(buf, sizeof buf, "%s%s%s", dir ? dir : "", PHYSFS_getDirSeparator(), saved_games_folder);
  return TempString<260>(buf);
}

bool is_slot_file_name(const char* name, size_t len) {
  // The length is compared first and only that many bytes are read, so the name need not end
  // there: "info.tmp" with length 4 matches "info".
  for (const char* fixed : {"info", "uni", "world"})
    if (len == strlen(fixed) && !memcmp(name, fixed, len)) return true;
  if (len != 4 || name[0] != 'w') return false;
  // The cast keeps bytes above 127 from reaching isdigit as negative values, which it does not
  // accept.
  for (size_t i = 1; i < 4; i++)
    if (!isdigit(uint8_t(name[i]))) return false;
  return true;
}

bool is_regular_file(const char* path) {
  PHYSFS_Stat st;
  return PHYSFS_stat(path, &st) && st.filetype == PHYSFS_FILETYPE_REGULAR;
}

namespace {

// The slot a folder of "saves" is, by its canonical name; -1 for none.
int slot_of_folder(const char* name) {
  size_t len = strlen(name);
  // Nine digits at most keep the number within an int. A leading zero is refused, so "0" and "7"
  // are slots but "07" is not; otherwise two folders could claim one slot.
  if (len == 0 || len > 9 || (name[0] == '0' && len > 1)) return -1;
  for (size_t i = 0; i < len; i++)
    if (!isdigit(uint8_t(name[i]))) return -1;
  return atoi(name);
}

}  // namespace

const char* with_saved_game_slots(char (&text)[1024], const char* reason) {
  DynArray<int> slots;
  char** names = PHYSFS_enumerateFiles(saved_games_folder);
  for (char** p = names; p && *p; p++) {
    int slot = slot_of_folder(*p);
    if (slot >= 0 && is_regular_file(saved_game_path(slot, "info"))) slots.push(slot);
  }
  PHYSFS_freeList(names);
  if (slots.num == 0) return sformat(text, "%s; no slot holds a saved game", reason);
  // Sorted as numbers, so slot 2 is listed before slot 10.
  std::sort(slots.data, slots.data + slots.num);
  // snprintf returns the length the full text would have had, so n can pass the buffer's size. The
  // check in the loop then stops further writes, and the list ends cut short but terminated.
  int n = snprintf(text, sizeof text, "%s; the saved games are in slots:", reason);
  for (int slot : slots)
    if (n >= 0 && n < int(sizeof text)) n += snprintf(text + n, sizeof text - size_t(n), " %d", slot);
  return text;
}

bool erase_saved_game(int slot) {
  set_error_message(nullptr);
  if (slot < 0) {
    set_error_message("No slot selected for erasing the saved game");
    return false;
  }
  // Delete results are ignored here and below, because a slot need not have every one of these
  // files.
  PHYSFS_delete(saved_game_path(slot, "info"));
  PHYSFS_delete(saved_game_path(slot, "uni"));
  // A game without a universe keeps its one world here: an erased game leaves
  // none of its worlds behind.
  PHYSFS_delete(saved_game_path(slot, "world"));
  // Tries all the names from w000 to w999 without listing the folder, so files with other names
  // stay, as does the folder itself.
  for (int i = 0; i <= MAX_WORLD_INDEX; i++) {
    char name[8];
    PHYSFS_delete(saved_game_path(slot, sformat(name, "w%03d", i)));
  }
  return true;
}

namespace {

TempString<260> read_game_name(PhysFSFileInputStream& in, bool& versionMismatch) {
  uint32_t word = 0;
  in.get(word);
  // A different first word means another kind of file, so nothing after it is parsed.
  if (word != SAVED_INFO_MAGIC) {
    versionMismatch = true;
    return TempString<260>("? ? ?");
  }
  in.get(word);
  // Another version only raises the flag; the table is still read, so the name can be shown beside
  // the mismatch.
  if (word != SAVED_DATA_VERSION) versionMismatch = true;
  sqbind::SqObject info = load_data(in, scratch_vm);
  if (!info.isTable() || !info.has("name")) return TempString<260>();
  const char* name = info.getSlot<const char*>("name");
  char buf[260];
  // A name longer than 259 bytes is cut to fit, and a null one becomes empty.
  snprintf(buf, sizeof buf, "%s", name ? name : "");
  return TempString<260>(buf);
}

}  // namespace

TempString<260> get_saved_game_name(int slot, bool& versionMismatch) {
  versionMismatch = false;
  if (slot < 0 || !scratch_vm) return TempString<260>();
  PhysFSFileInputStream in;
  if (!in.open(saved_game_path(slot, "info"))) return TempString<260>();
  try {
    // The flag is set before the table is loaded, so when loading throws after a version mismatch,
    // the caller gets an empty name with the flag still true.
    return read_game_name(in, versionMismatch);
  } catch (const InputStream::Exception&) {
  } catch (const sqbind::SquirrelError&) {
  }
  return TempString<260>();
}
