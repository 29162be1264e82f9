/*
 * Gives the scene fixed or empty results in place of real subsystems and records the calls tests
 * care about. Fields of scene_doubles such as universeError and slotFiles steer the answers, while
 * its log keeps the calls in order, so a test fills the inputs before driving the scene and reads
 * the records afterwards. cur_game_slot and the mode flags are separate globals, which resetting
 * scene_doubles does not touch.
 */
#include "sceneDoubles.h"

#include "devTools.h"
#include "commonFx.h"
#include "instRender.h"
#include "misc/qy_messages.h"
#include "mtask/multiTask.h"
#include "gameplayModes.h"
#include "savedGames.h"
#include "universe.h"
#include "warpMode.h"
#include "worldGeneration.h"
#include "worldScriptHost.h"

SceneDoubleCalls scene_doubles;

bool use_imgui_devtools = false;
// Weak: the generator viewer's tests link the real one.
__attribute__((weak)) void check_generator_viewer_files() {}
// The entry is built now and captured by value, so the task does not depend on name staying alive.
// generated is set at once, even when null is returned, but the log gains its entry only when the
// task runs.
MultiTask* do_generate_world(const char* name) {
  scene_doubles.generated = name;
  if (!scene_doubles.generationTasks) return nullptr;
  std::string entry = std::string("generate ") + name;
  return new FuncTask("generation double", [entry](FuncTask*) {
    scene_doubles.log.push_back(entry);
    return MultiTask::KILL;
  });
}
void check_world_script_reload() { scene_doubles.worldScriptChecks++; }


void init_devtools() {}
void imgui_devtools() {}
void imgui_devtools_end_frame() {}
void close_devtools() {}

bool game_mode_has_saves = false;
bool game_mode_has_universe = false;
void init_world_script(const char* mode) { scene_doubles.log.push_back(std::string("init ") + mode); }
void release_universe_data() { scene_doubles.log.push_back("release universe"); }
// Logs before checking the error, so a failed attempt is recorded too.
bool generate_universe() {
  scene_doubles.log.push_back("generate universe");
  if (scene_doubles.universeError.empty()) return true;
  set_error_message(scene_doubles.universeError.c_str());
  return false;
}
void clear_error_bar() { set_error_message(nullptr); }
void make_new_game_info() { scene_doubles.log.push_back("new game info"); }
void close_world_script() {}
// Weak: the generator viewer's tests and benchmark link the real one.
__attribute__((weak)) void free_generator_tasks() {}
void init_scratch_vm() {}
void close_scratch_vm() {}

void init_common_fx() {}
void common_fx_after_screen_resize() {}
void render_common_solid_fx(float t, float ik) { scene_doubles.fxDraws.emplace_back(t, ik); }
void render_common_fx(float t, float ik) { scene_doubles.fxDraws.emplace_back(t, ik); }
void init_inst_render_internals() {}
void close_inst_render_internals() {}


TempString<260> saved_game_path(int slot, const char* file) {
  char buf[260];
  return TempString<260>(sformat(buf, "saves/%d/%s", slot, file));
}
// Matches the last path component and ignores the slot. For "saves/0/info" and "info" the
// comparison starts at 12 - 4 - 1 = 7, the slash. The size check keeps that subtraction from
// wrapping below zero.
bool is_regular_file(const char* path) {
  std::string p = path;
  for (const std::string& file : scene_doubles.slotFiles)
    if (p.size() > file.size() && p.compare(p.size() - file.size() - 1, std::string::npos, "/" + file) == 0) return true;
  return false;
}
const char* with_gameplay_modes(char (&text)[1024], const char* reason) { return sformat(text, "%s; modes", reason); }
// Null means the name is accepted, and text is then left unwritten.
const char* gameplay_mode_refusal(char (&text)[1024], const char* name) {
  return scene_doubles.unknownMode == name ? sformat(text, "no mode %s", name) : nullptr;
}
const char* with_saved_game_slots(char (&text)[1024], const char* reason) { return sformat(text, "%s; slots", reason); }
int cur_game_slot = -1;
void start_game_in_slot(int slot) { cur_game_slot = slot; }
// cur_game_slot stays unchanged, so a later save_game still logs the earlier slot.
bool load_saved_game(int slot) {
  scene_doubles.log.push_back("load " + std::to_string(slot));
  return false;
}
void init_warp_effect() {}
bool save_game() {
  scene_doubles.log.push_back("save " + std::to_string(cur_game_slot));
  return true;
}
