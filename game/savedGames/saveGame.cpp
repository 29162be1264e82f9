// Writing a game: the info and universe files and the entered world's file,
// all through one atomic save.
#include <physfs.h>

#include "atomicSave.h"
#include "freeCamera.h"
#include "gen/gameobjFuncTable.h"
#include "gen/gameobjWorldState.h"
#include "misc/qy_log.h"
#include "misc/qy_messages.h"
#include "olderGame.h"
#include "savedGames.h"
#include "sky.h"
#include "sqio.h"
#include "universe.h"
#include "worldScriptHost.h"
#include "worldStateSave.h"
#include "worldVmEntry.h"

namespace {

void show_error(const char* format, const char* text) {
  char buf[1024];
  set_error_message(sformat(buf, format, text ? text : ""));
}

void write_script_file(AtomicSave& save, const char* path, bool withMagic, const sqbind::SqObject& table) {
  WorldVmEntry entry;
  PhysFSFileOutputStream out;
  save.open(out, path);
  if (withMagic) out.put(SAVED_INFO_MAGIC);
  out.put(SAVED_DATA_VERSION);
  save_data(table, out);
  AtomicSave::close(out);
}

void write_world(AtomicSave& save, const char* path) {
  debug("saving world state %p to %s", static_cast<void*>(cur_state), path);
  PhysFSFileOutputStream out;
  save.open(out, path);
  out.put(SAVED_WORLD_VERSION);
  out.write(&sky_sun_dir, 16);
  out.put(sky_sun_cos);
  out.writeShortString(sky_name);
  out.put(freeCamHA);
  out.put(freeCamVA);
  out.put(freeCamBank);
  // Without the module's writer the block is empty, so the file stays readable.
  if (auto pclouds = gameobj_func_table.save_generated_pclouds) pclouds(cur_state, out);
  else out.put(uint32_t(0));
  debug("saving gameobjs");
  WorldVmEntry entry;
  serialize(*cur_state, out);
  AtomicSave::close(out);
}

// The entered world's file name, or null while no world is entered.
const char* world_file_name(char (&buf)[8]) {
  if (!game_mode_has_universe) return "world";
  WorldVmEntry entry;
  sqbind::SqObject entered = universe.getSlot<sqbind::SqObject>("enteredWorld");
  if (!sq_isinteger(entered.obj)) throw sqbind::SquirrelError("enteredWorld is not an integer");
  int index = int(sq_objtointeger(&entered.obj));
  if (index < 0) return nullptr;
  if (index > MAX_WORLD_INDEX) throw OutputStream::Exception("world index above 999", -1);
  return sformat(buf, "w%03d", index);
}

// The world file is written unless the world writer failed, which reports
// with its own message.
bool write_game(AtomicSave& save, int slot) {
  PHYSFS_mkdir(saved_game_path(slot, ""));
  write_script_file(save, saved_game_path(slot, "info"), true, cur_game_info);
  if (!universe.isNull()) write_script_file(save, saved_game_path(slot, "uni"), false, universe);
  char name[8];
  const char* world = world_file_name(name);
  if (world && !cur_state) {
    set_error_message("no world state to save");
    return false;
  }
  if (!world) return true;
  try {
    write_world(save, saved_game_path(slot, world));
  } catch (const OutputStream::Exception& e) {
    show_error("Error saving the world:\n%s", e.message);
    return false;
  } catch (const sqbind::SquirrelError& e) {
    show_error("Error saving the world:\n%s", e.msg);
    return false;
  }
  return true;
}

// A universe's "enteredWorld" that is no index is the save's to report.
bool plays_a_world() {
  char name[8];
  try {
    return world_file_name(name) != nullptr;
  } catch (const sqbind::SquirrelError&) {
    return false;
  } catch (const OutputStream::Exception&) {
    return true;
  }
}

// Why the game cannot be saved at all, or null: a universe game whose script
// made no universe, a world played that is a failed generation's stand-in (a
// save keeps no part of a game without its world).
const char* nothing_to_save() {
  if (!game_mode_has_saves) return nullptr;
  if (game_mode_has_universe && universe.isNull()) return "Nothing was saved: the world script made no universe.";
  if (world_generation_failed && plays_a_world()) return "Nothing was saved: the world's generation failed.";
  return nullptr;
}

// Nothing is written, not even the slot's folder. The bar keeps the script's
// error that is the reason, with the refusal under it.
bool refuse_save(const char* line) {
  show_save_refusal(line);
  debug("%s", line);
  return false;
}

}  // namespace

bool save_game() {
  if (const char* why = nothing_to_save()) return refuse_save(why);
  clear_error_bar();
  if (!game_mode_has_saves) return true;
  if (cur_game_slot < 0) {
    set_error_message("No slot selected for the saved game");
    return false;
  }
  remove_save_leftovers(cur_game_slot);
  try {
    AtomicSave save;
    if (!write_game(save, cur_game_slot)) return false;
    if (slot_holds_older_game) remove_older_game(cur_game_slot, save);
    save.commit();
    slot_holds_older_game = false;
    return true;
  } catch (const OutputStream::Exception& e) {
    show_error("Error saving the game:\n%s", e.message);
  } catch (const sqbind::SquirrelError& e) {
    show_error("Error saving the game:\n%s", e.msg);
  }
  return false;
}

bool save_world(const char* path) {
  if (!cur_state) {
    set_error_message("no world state to save");
    return false;
  }
  try {
    AtomicSave save;
    write_world(save, path);
    save.commit();
    return true;
  } catch (const OutputStream::Exception& e) {
    show_error("Error saving the world:\n%s", e.message);
  } catch (const sqbind::SquirrelError& e) {
    show_error("Error saving the world:\n%s", e.msg);
  }
  return false;
}
