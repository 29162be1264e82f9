// Reading a game: the info and universe files of a slot, and world files into
// a fresh world state followed by its first step.
#include <nlohmann/json.hpp>
#include <physfs.h>

#include <cstring>
#include <thread>

#include "freeCamera.h"
#include "gameplayModes.h"
#include "gen/gameobjFuncTable.h"
#include "gen/gameobjWorldState.h"
#include "gen/worldSerial.h"
#include "analytics.h"
#include "hmRender.h"
#include "mainLoop.h"
#include "misc/qy_bufferedStream.h"
#include "misc/qy_log.h"
#include "misc/qy_messages.h"
#include "mtask/multiTask.h"
#include "mtask/parallelChunks.h"
#include "pcloud.h"
#include "savedGames.h"
#include "scriptData.h"
#include "sky.h"
#include "sqio.h"
#include "stepDriver.h"
#include "universe.h"
#include "worldScriptHost.h"
#include "worldStateSave.h"
#include "worldVmEntry.h"

namespace {

void show_error(const char* format, const char* text) {
  char buf[1024];
  set_error_message(sformat(buf, format, text ? text : ""));
}

void expect_word(InputStream& in, uint32_t expected) {
  uint32_t word = 0;
  in.get(word);
  if (word != expected) throw InputStream::Exception("Unsupported saved game version", in.tell() - 4);
}

void open_slot_file(PhysFSFileInputStream& in, int slot, const char* file) {
  if (!in.open(saved_game_path(slot, file))) throw InputStream::Exception("Can't open input file", -1);
}

sqbind::SqObject read_info(int slot) {
  PhysFSFileInputStream in;
  open_slot_file(in, slot, "info");
  expect_word(in, SAVED_INFO_MAGIC);
  expect_word(in, SAVED_DATA_VERSION);
  if (!scratch_vm) throw InputStream::Exception("no script VM for the saved game", -1);
  return load_data(in, scratch_vm);
}

// A mode without a universe saves no "uni" file (its universe is null).
sqbind::SqObject read_universe(int slot) {
  PhysFSFileInputStream in;
  if (!game_mode_has_universe && !PHYSFS_exists(saved_game_path(slot, "uni"))) return sqbind::SqObject();
  open_slot_file(in, slot, "uni");
  expect_word(in, SAVED_DATA_VERSION);
  SQVM* vm = world_script_host.getVM();
  if (!vm) throw InputStream::Exception("no world script VM for the universe", -1);
  return load_data(in, vm);
}

// The universe mode's start reads "enteredWorld" as an index into "worlds":
// a table that cannot serve it fails here, where the load can still report it.
void check_universe(const sqbind::SqObject& uni) {
  if (!uni.isTable() || !uni.has("worlds") || !uni.has("enteredWorld"))
    throw sqbind::SquirrelError("the universe has no worlds and enteredWorld");
  sqbind::SqObject worlds = uni.getSlot<sqbind::SqObject>("worlds");
  sqbind::SqObject entered = uni.getSlot<sqbind::SqObject>("enteredWorld");
  if (!sq_isarray(worlds.obj) || !sq_isinteger(entered.obj))
    throw sqbind::SquirrelError("the universe's worlds is not an array or its enteredWorld not an integer");
  // Its screen would be empty, saying nothing.
  if (worlds.size() == 0) throw sqbind::SquirrelError("the universe has no worlds");
  SQInteger index = sq_objtointeger(&entered.obj);
  if (index < -1 || index >= worlds.size() || index > MAX_WORLD_INDEX)
    throw sqbind::SquirrelError("the universe's enteredWorld names no world");
}

void load_game(int slot) {
  sqbind::SqObject info = read_info(slot);
  String mode("story");
  if (info.isTable() && info.has("mode")) mode = info.getSlot<const char*>("mode");
  init_world_script(mode.ptr());
  cur_game_info = info;
  info.release();
  {
    WorldVmEntry entry;
    universe = read_universe(slot);
    fetch_universe_data();
    if (game_mode_has_universe) check_universe(universe);
  }
  if (!game_mode_has_universe) {
    TempString<260> world = saved_game_path(slot, "world");
    if (!PHYSFS_exists(world)) throw InputStream::Exception("Can't open input file", -1);
    if (!load_world(world)) return;
  }
  cur_game_slot = slot;
  nlohmann::json body = {{"mode", mode.ptr()}};
  game_analytics_event("LOAD_GAME", &body);
}

void read_envelope(InputStream& in) {
  expect_word(in, SAVED_WORLD_VERSION);
  __m128 sun;
  in.read(&sun, 16);
  in.get(sky_sun_cos);
  sky_sun_dir = sun;
  set_sun_dir(sun, false);
  char name[256];
  in.getShortString(name);
  set_sky_name(name);
  in.get(freeCamHA);
  in.get(freeCamVA);
  in.get(freeCamBank);
}

void read_generated_pclouds(InputStream& in) {
  uint32_t count = 0;
  in.get(count);
  // Each cloud takes at least its name's length byte and a version word.
  if (count > uint32_t(in.bytesLeft()) / 5) throw InputStream::Exception("too many point clouds", in.tell() - 4);
  for (uint32_t i = 0; i < count; i++) {
    char name[256];
    in.getShortString(name);
    PointCloud cloud;
    cloud.load(in);
    set_pcloud(name, &cloud);
  }
}

// The module's new world may start with objects of its own (a player for a
// generated world); the file's state is read into an empty state of that world.
void replace_with_empty_state() {
  if (cur_state->entityMap.empty()) return;
  GameObjWorld* world = cur_state->world;
  delete cur_state;
  cur_state = new GameObjWorldState(world);
  if (world) world->addState(cur_state);
}

// The envelope, the generated clouds and the state; false with the error bar
// set (a missing file sets none). Buffered: the file holds thousands of small
// values, each a call into the file system otherwise, around the terrain's
// large layers, which go straight into the block.
bool read_world_file(const char* path) {
  PhysFSFileInputStream file;
  if (!file.open(path)) return false;
  // Only now: a world never saved, or one whose file a new game has just
  // removed, is not loaded from any file.
  debug("loading world from %s", path);
  try {
    BufferedInputStream in(file);
    read_envelope(in);
    read_generated_pclouds(in);
    WorldVmEntry entry;
    deserialize(*cur_state, in);
    // The module's loaded hook may leave the state's script-data pass open;
    // its objects would outlive the world script's VM.
    if (!script_data_objects.empty()) finish_loading_script_data(world_script_host.getVM());
  } catch (const InputStream::Exception& e) {
    char buf[1024];
    set_error_message(sformat(buf, "Error loading the world:\n%s (at %X)", e.message, unsigned(e.position)));
    return false;
  } catch (const sqbind::SquirrelError& e) {
    show_error("Error loading the world:\n%s", e.msg);
    return false;
  }
  return true;
}

// The module's block may still hold an older world, which the file overwrites
// cell by cell. A failed load leaves the new world empty instead: no objects
// (the state's reader drops them) and flat, dry terrain rather than part of the
// file over part of the older world.
void clear_terrain(GameObjWorldState& state) {
  if (EarthseaData* block = state.earthsea.data) memset(static_cast<void*>(block), 0, sizeof(EarthseaData));
}

// Runs the loaded state's first step on this thread, taking part in its tasks.
void run_first_update() {
  DummyTask first("first update after loading");
  first.addSub(new_update_world_task());
  first.schedule();
  int self = task_thread_index();
  while (!first.isFinished())
    if (!MultiTask::processTasks(false, self)) std::this_thread::yield();
}

}  // namespace

bool load_saved_game(int slot) {
  set_error_message(nullptr);
  if (slot < 0) {
    set_error_message("No slot selected for loading the game");
    return false;
  }
  cur_game_slot = -1;
  slot_holds_older_game = false;
  release_universe_data();
  remove_save_leftovers(slot);
  try {
    load_game(slot);
  } catch (const InputStream::Exception& e) {
    show_error("Error loading the game:\n%s", e.message);
  } catch (const sqbind::SquirrelError& e) {
    show_error("Error loading the game:\n%s", e.msg);
  }
  return cur_game_slot == slot;
}

bool load_world(int index) {
  if (index < 0 || cur_game_slot < 0 || slot_holds_older_game) return false;
  char name[16];
  return load_world(saved_game_path(cur_game_slot, sformat(name, "w%03d", index)));
}

bool load_world(const char* path) {
  gameobj_func_table.new_gameobj_world();
  world_serial++;
  replace_with_empty_state();
  if (!read_world_file(path)) {
    clear_terrain(*cur_state);
    return false;
  }
  world_generation_failed = false;
  run_first_update();
  render_state_0 = cur_state;
  render_state_1 = cur_state = new_state;
  new_state = nullptr;
  HeightmapRenderer::reset();
  reset_update_time();
  return true;
}
