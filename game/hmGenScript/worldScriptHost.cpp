// Switching gameplay mode: the world VM is closed and opened anew, everything
// is registered, "gen/main.nut" runs, the hooks are fetched, the palettes and
// the mode's description are read. Steps after the VM opens run in one guarded
// block: the first script error skips the rest and shows on the error bar, and
// the first reload that runs the mended script reads what was skipped.
#include "worldScriptHost.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <string>

#include "analytics.h"
#include "commonFx.h"
#include "gameplayModes.h"
#include "gen/gameobjFuncTable.h"
#include "generatorTasks.h"
#include "misc/qy_fatal.h"
#include "misc/qy_log.h"
#include "misc/qy_messages.h"
#include "misc/qy_time.h"
#include "misc/qy_utils.h"
#include "universe.h"
#include "worldPalettes.h"
#include "worldScriptHooks.h"
#include "worldScriptRegistry.h"
#include "worldScriptVm.h"
#include "worldVmEntry.h"

SqReloadableVM world_script_host;
String game_mode_id;
bool game_mode_has_universe = false;
bool game_mode_has_saves = false;
float world_sim_after_leave_time = 0.0f;
bool world_script_load_pending = false;
std::atomic<bool> world_generation_failed{false};
String world_script_load_error;

namespace {

void read_game_mode_info(const sqbind::SqObject& info) {
  if (!info.isTable()) return;
  game_mode_has_saves = true;
  if (info.has("hasUniverse")) game_mode_has_universe = info.getSlot<bool>("hasUniverse");
  if (info.has("noSavedGame")) game_mode_has_saves = !info.getSlot<bool>("noSavedGame");
  if (info.has("worldSimAfterLeaveTime"))
    world_sim_after_leave_time = info.getSlot<float>("worldSimAfterLeaveTime");
}

void load_world_script(SQVM* vm, const char* id) {
  register_world_script(vm, id);
  int64_t start = get_time_since_start();
  if (!world_script_host.runFile("gen/main.nut")) throw sqbind::SquirrelError(vm);
  fetch_world_script_hooks();
  debug("loaded main script in %d ms", get_time_msec(get_time_since_start() - start));
  finish_world_script_load(vm);
}

void reset_game_mode_values() {
  game_mode_has_universe = false;
  game_mode_has_saves = false;
  world_sim_after_leave_time = 0.0f;
}

}  // namespace

void finish_world_script_load(SQVM* vm) {
  load_world_palettes(vm);
  read_game_mode_info(sqbind::getGlobal<sqbind::SqObject>(vm, "game_mode_info"));
  world_script_load_pending = false;
}

void init_world_script(const char* id) {
  debug("--- switching to gameplay mode <%s>", id);
  nlohmann::json body = {{"id", id}};
  game_analytics_event("GAME_MODE", &body);
  close_world_script();
  WorldVmEntry entry;
  if (!world_script_host.open(1024)) fatal("error creating world gen script VM");
  SQVM* vm = world_script_host.getVM();
  set_world_script_vm(vm);
  game_mode_id = id;
  world_script_load_pending = true;
  String error;
  try {
    load_world_script(vm, id);
  } catch (const sqbind::SquirrelError& e) {
    error = e.msg;
  }
  show_world_script_load_error(error);
  // A script that failed before describing its mode is still that mode's: an
  // explore game keeps its universe screen, a sandbox its saves.
  if (world_script_load_pending) read_game_mode_info(read_gameplay_mode(id));
  debug("--- switched to gameplay mode <%s>", id);
}

void show_world_script_load_error(const char* loadError) {
  String& skipped = world_script_host.skippedError;
  const char* first = skipped.empty() ? loadError : skipped.ptr();
  if (first && first[0]) {
    char text[4096];
    set_error_message(sformat(text, "Error in world gen script:\n%s", first));
    world_script_load_error = text;
  }
  skipped = "";
}

namespace {

// The hook errors come from generation on a worker too.
std::mutex standing_mutex;
std::string standing_hook_error;
const char* standing_refusal = nullptr;

std::string standing_text() {
  std::lock_guard lock(standing_mutex);
  std::string text = world_script_load_error.empty() ? standing_hook_error : world_script_load_error.ptr();
  if (!standing_refusal) return text;
  return text.empty() ? standing_refusal : text + "\n" + standing_refusal;
}

bool error_bar_shows(const std::string& text) {
  std::lock_guard lock(error_message_mutex);
  return error_message_text.num ? text == error_message_text.data : text.empty();
}

}  // namespace

// The bar already showing it is left alone: a log line each save would repeat it.
void clear_error_bar() {
  std::string text = standing_text();
  if (!error_bar_shows(text)) set_error_message(text.c_str());
}

void keep_world_script_error(const char* shown) {
  std::lock_guard lock(standing_mutex);
  standing_hook_error = shown;
  standing_refusal = nullptr;
}

void show_save_refusal(const char* line) {
  {
    std::lock_guard lock(standing_mutex);
    standing_refusal = line;
  }
  clear_error_bar();
}

void forget_save_refusal() {
  std::lock_guard lock(standing_mutex);
  standing_refusal = nullptr;
}

void forget_world_script_errors() {
  world_script_load_error = "";
  std::lock_guard lock(standing_mutex);
  standing_hook_error.clear();
  standing_refusal = nullptr;
}

void close_world_script() {
  WorldVmEntry entry;
  if (gameobj_func_table.set_spells_ui_actions) gameobj_func_table.set_spells_ui_actions(sqbind::SqObject());
  if (gameobj_func_table.release_gameobj_world) gameobj_func_table.release_gameobj_world();
  reset_common_fx();
  release_universe_data();
  release_world_script_hooks();
  set_world_script_vm(nullptr);
  world_script_host.close();
  forget_world_script_errors();
  game_mode_id = "";
  world_script_load_pending = false;
  reset_game_mode_values();
  remove_finished_generator_tasks();
}
