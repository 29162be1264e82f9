/*
 * Brings the scene up, chooses what the run opens with and takes everything down again. init_scene
 * creates the render targets and subsystems, loads the game-logic module and calls its init
 * entries, then ends in choose_start, which leads to the main menu, a saved game or a new one.
 * close_scene stops the worker tasks first, then closes the module's side, unloads it and finally
 * releases the rendering and sound resources. Both depend on their order, since later steps use
 * what earlier ones set up or stopped.
 */
#include "sceneInit.h"

#include "analytics.h"
#include "appConfig.h"
#include "appSettings.h"
#include "commonFx.h"
#include "d3d_device.h"
#include "d3d_shaders.h"
#include "d3d_tables.h"
#include "debugVis.h"
#include "devTools.h"
#include "font.h"
#include "frameDriver.h"
#include "gameplayModes.h"
#include "gameKeys.h"
#include "gameModes.h"
#include "gen/gameobjFuncTable.h"
#include "guiQueue.h"
#include "generatorTasks.h"
#include "hmRender.h"
#include "imguiBackend.h"
#include "input.h"
#include "instLodParams.h"
#include "instRender.h"
#include "keyBindings.h"
#include "loadingScreen.h"
#include "mainMenu.h"
#include "mainLoop.h"
#include "misc/qy_fatal.h"
#include "misc/qy_log.h"
#include "misc/qy_messages.h"
#include "misc/qy_noise.h"
#include "misc/qy_paths.h"
#include "misc/qy_random.h"
#include "moduleBinding.h"
#include "mtask/multiTask.h"
#include "postfx.h"
#include "animCurves/scalarCurve.h"
#include "savedGames.h"
#include "schemeCache.h"
#include "sceneShaders.h"
#include "stepDriver.h"
#include "sceneView.h"
#include "shadowMaps.h"
#include "sky.h"
#include "sound.h"
#include "startUpStop.h"
#include "steam.h"
#include "uiPrimitives.h"
#include "warpMode.h"
#include "worldScriptHost.h"
#include "wrappedBox.h"
#include "zell/runtime/zellVM.h"

LibraryHandle gameobj_dll_handle = nullptr;

namespace {

const int STEAM_OVERLAY_ACTIVATED = 331;

// Clears the pointer after freeing, so nothing keeps the old address. A null p is passed on too,
// as happens to targets that low quality never creates, so `free` has to accept null.
template <class T>
void release(T*& p, void (*free)(T*)) {
  free(p);
  p = nullptr;
}

// Module entries are optional: a null one is skipped.
void call_module(gameobj_entry::Entry f) {
  if (f) f();
}

void read_scene_settings() {
  // Volumes are stored in ten-thousandths: 10000 becomes 1.0 and 2500 becomes 0.25.
  int volume = 10000;
  get_config_int("sound_volume", volume);
  set_bus_volume("bus:/sfx", float(volume) * 0.0001f);
  // Set back to full so that a missing music setting cannot pick up the effects volume read above.
  volume = 10000;
  get_config_int("music_volume", volume);
  set_bus_volume("bus:/music", float(volume) * 0.0001f);
  get_config_float("taa_blur", taa_radius);
  get_config_bool("shadow_taa", use_shadows_taa);
  float quality = pcloud_quality;
  get_config_float("pcloud_quality", quality);
  set_pcloud_quality(quality);
}

Texture* screen_target(const char* failure) {
  Texture* t = create_screen_render_target();
  if (!t) fatal("%s", failure);
  return t;
}

}  // namespace

void create_scene_targets() {
  debug("Graphics quality: %s", gfx_quality == 1 ? "high" : "low");
  // This texture and the blur shader are created at both quality levels, because the loading
  // screen uses them for its background as well.
  scene_color_tex = screen_target("can't create scene image texture");
  blur_shader = create_shader("blur.sh", nullptr);
  // Low quality ends here: post-processing is switched off, and the shadow and history targets,
  // their shaders and the shadow maps are not created.
  if (gfx_quality != 1) {
    use_postfx = false;
    return;
  }
  scene_shadow_tex = create_render_target(0, 0, TEXFMT_A8R8G8B8);
  if (!scene_shadow_tex) fatal("can't create scene texture");
  scene_history_tex = screen_target("can't create scene image texture");
  scene_shadow_history_tex = screen_target("can't create scene image texture");
  dr_final_shader = create_shader("dr_final.sh", nullptr);
  dr_shadow_blur_shader = create_shader("dr_shadow_blur.sh", nullptr);
  dr_shadow_map_shader = create_shader("dr_shadow_map.sh", nullptr);
  set_shadow_map_quality(shadow_resolution);
  init_shadow_maps();
}

void release_scene_targets() {
  for (Shader** s : {&dr_shadow_map_shader, &dr_shadow_blur_shader, &dr_final_shader, &blur_shader})
    release(*s, destroy_shader);
  for (Texture** t : {&scene_shadow_history_tex, &scene_history_tex, &scene_shadow_tex, &scene_color_tex})
    release(*t, release_texture);
}

namespace {

void load_gameobj_module() {
  PathString path = make_full_path(GAMEOBJ_MODULE_FILE);
  gameobj_dll_handle = load_library(path.buf);
  if (!gameobj_dll_handle) {
    debug("%s", library_error());
    fatal("Error loading %s", GAMEOBJ_MODULE_FILE);
  }
  link_gameobj(gameobj_dll_handle);
  debug("game-logic module %s bound", GAMEOBJ_MODULE_FILE);
}

void free_gameobj_module() {
  // Unlinked while the library is still loaded; entries left in place past free_library would
  // point at unmapped code.
  unlink_gameobj();
  if (gameobj_dll_handle) {
    free_library(gameobj_dll_handle);
    debug("game-logic module %s unbound", GAMEOBJ_MODULE_FILE);
  }
  gameobj_dll_handle = nullptr;
}

}  // namespace

// A load that fails forgets the slot and falls back to the main menu; one that succeeds goes on in
// the universe mode.
void enter_saved_game(int slot) {
  if (!load_saved_game(slot)) {
    start_game_slot = -1;
    return go_to_main_menu();
  }
  set_game_mode(universe_mode);
}

namespace {

// The main menu, with the reason the command line's start was not made.
void refuse_start(const char* reason) {
  set_error_message(reason);
  start_game_slot = -1;
  go_to_main_menu();
}

// The command line's refusal, naming the modes or slots there are when the
// argument at fault takes one.
const char* argument_refusal_text(char (&text)[1024]) {
  if (argument_refusal_takes == ArgumentTakes::Mode) return with_gameplay_modes(text, argument_refusal.ptr());
  if (argument_refusal_takes == ArgumentTakes::Slot) return with_saved_game_slots(text, argument_refusal.ptr());
  return sformat(text, "%s", argument_refusal.ptr());
}

void start_new_game_from_command_line() {
  char reason[1024];
  // Checked before init_world_script, so a refused mode name never gets opened.
  if (gameplay_mode_refusal(reason, start_mode_name.ptr())) return refuse_start(reason);
  init_world_script(start_mode_name.ptr());
  // Tested after init_world_script so that the flag describes the mode just opened. A mode that
  // keeps saves cannot start without a slot, while one that keeps none goes on with -1.
  if (game_mode_has_saves && start_game_slot < 0)
    fatal("No savegame slot specified for the game mode %s, use -slot N", start_mode_name.ptr());
  if (gameobj_func_table.start_new_game) gameobj_func_table.start_new_game(start_game_slot);
}

}  // namespace

// The first match wins: a refused argument, then a mode name, then a slot, and with none of them
// the main menu. A mode together with slot 2 therefore starts a new game in slot 2, while slot 2
// alone loads the game saved there.
void choose_start() {
  char reason[1024], text[1024];
  if (!argument_refusal.empty()) return refuse_start(argument_refusal_text(reason));
  if (start_mode_name.len() > 0) return start_new_game_from_command_line();
  if (start_game_slot < 0) return go_to_main_menu();
  // A damaged game is loaded, for its load to say what is wrong with it.
  if (is_regular_file(saved_game_path(start_game_slot, "info"))) return enter_saved_game(start_game_slot);
  // Two buffers are needed because `text` is still being read while the full message is written
  // into `reason`.
  refuse_start(with_saved_game_slots(reason, sformat(text, "No saved game in slot %d", start_game_slot)));
}

void init_scene() {
  if (!check_vertex_texture_format(TEXFMT_R32F)) fatal("Unfortunately, your GPU doesn't support vertex textures.");
  check_wrapped_boxes();
  set_update_rate(20, 5);
  game_noise.init(game_rnd_seed.load());
  init_scratch_vm();
  init_controls();
  init_fmod();
  // Comes after init_fmod because it sets the volumes of FMOD buses.
  read_scene_settings();
  // The quality has to be settled before create_scene_targets, which decides from gfx_quality what
  // to create.
  default_quality_for_renderer(d3d_adapter_description());
  create_scene_targets();
  imgui_shader = create_shader("imgui.sh", nullptr);
  init_imgui();
  init_devtools();
  init_sky();
  HeightmapRenderer::init();
  init_postfx();
  init_warp_effect();
  init_debug_vis();
  debug("game_rnd_seed=%llu;", static_cast<unsigned long long>(game_rnd_seed.load()));
  setMousePos(float(d3d_wd / 2), float(d3d_ht / 2));
  // The module's init entries called below are reached through gameobj_func_table, so the module
  // must be linked first.
  load_gameobj_module();
  init_inst_render_internals();
  init_common_fx();
  call_module(gameobj_func_table.init_new_gui);
  call_module(gameobj_func_table.init_spells_ui);
  init_ui_image_state(ui_image_state, nullptr, nullptr);
  init_game_analytics("QW", "0.46.0-5e21b0d9a3f4");
  call_module(gameobj_func_table.init_gameobj);
  _register_steam_callback(reinterpret_cast<void*>(on_steam_overlay_activated), STEAM_OVERLAY_ACTIVATED, 1);
  zell_startup_hook();
  start_up_stop_point();
  end_stoppable_start_up();
  // Last, because it may open a gameplay mode and start a game right here, which needs the module
  // and the subsystems ready.
  choose_start();
}

void close_scene() {
  // Stopped before anything else, as running tasks may still use the world, the module or the
  // resources torn down below.
  close_multi_task();
  // The close freed the step's end task if it was still waiting.
  end_update_task.store(nullptr, std::memory_order_release);
  drop_deferred_calls();
  call_module(gameobj_func_table.close_game_menu);
  close_world_script();
  // Tasks removed while still queued or running are freed only now that no worker can run them.
  free_generator_tasks();
  // The close entries are the module's own code, so they have to run before free_gameobj_module.
  call_module(gameobj_func_table.close_spells_ui);
  call_module(gameobj_func_table.close_gameobj);
  close_inst_render_internals();
  free_gameobj_module();
  // Only now that the module is gone: its building components point into the cache.
  free_building_schemes();
  // Called at either quality although init_shadow_maps runs only at high, so it must cope with
  // shadow maps that were never set up.
  close_shadow_maps();
  close_debug_vis();
  close_postfx();
  HeightmapRenderer::close();
  close_sky();
  close_imgui();
  close_devtools();
  free_all_anim_curves();
  release(imgui_shader, destroy_shader);
  // The scene's targets and shaders go after the subsystems that draw with them have closed.
  release_scene_targets();
  // The pointer is null when there is no sound system. release() destroys the FMOD system object,
  // so the pointer is cleared right after.
  if (fmod_system) fmod_system->release();
  fmod_system = nullptr;
  close_scratch_vm();
  close_game_analytics();
}
