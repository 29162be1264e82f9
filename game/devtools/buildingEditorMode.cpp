// The step of the building editor. The terrain is rebuilt before the step's
// world task is handed to the workers: that task clones the newest state, so a
// rebuild after it could be read half-written.
#include "buildingEditorMode.h"

#include <physfs.h>

#include <cmath>

#include "cameraRise.h"
#include "freeCamera.h"
#include "gameKeys.h"
#include "gen/gameobjFuncTable.h"
#include "gen/gameobjWorldState.h"
#include "gen/worldSerial.h"
#include "hmRender.h"
#include "keyBindings.h"
#include "sceneView.h"
#include "sky.h"
#include "stepDriver.h"
#include "window.h"

namespace {

BuildingEditorMode building_editor_mode_object;

constexpr float PI = 3.14159265f;

}  // namespace

// The scene's pointer names this mode wherever this library is linked.
[[maybe_unused]] const bool building_editor_mode_registered =
    (building_editor_mode = &building_editor_mode_object, true);

void BuildingEditorMode::start(GameMode*) {
  messageTime = -99.0f;
  if (!scheme) scheme = new BuildingScheme();
  showHelp = false;
  rebuildWorld = true;
  worldLaid = world_serial;
  forgetLastGround();
  reset_cam_bank();
  fitCamera();
  layForFirstFrame();
}

// Entered between steps, the scheme goes into the terrain at once, and into
// both states the frames draw between: laid only by the editor's first step, it
// showed late, the first frames drawn from the fitted camera over the world as
// it was, inside its hills, for as long as a step took when frames were slow.
// While a step runs its tasks may be cloning the terrain, and before the first
// world there is none: the step lays it then.
void BuildingEditorMode::layForFirstFrame() {
  if (end_update_task.load(std::memory_order_acquire) || !render_state_1) return;
  rebuildTerrain(false);
  rebuildWorld = false;
  for (GameObjWorldState* shown : {render_state_0, render_state_1})
    if (shown) copy_newest_terrain(shown->earthsea.data);
  // The land's maps drawn from the older state are made anew too, or the
  // first frames blend in the colours and light of the ground before.
  HeightmapRenderer::reset();
}

// A world made or loaded meanwhile is the one left: the terrain kept is the
// last world's, and the camera stands where that world left it, perhaps inside
// this one's hills or seas.
void BuildingEditorMode::finish(GameMode*) {
  if (worldLaid != world_serial) {
    dropKeptTerrain();
  } else {
    // Left from a frame, the step's tasks may be cloning the laid terrain into
    // the state that comes next; the terrain goes back into that one once they
    // end, or the step would bring the drained ground back.
    if (!stepping) wait_for_step_tasks();
    putTerrainBack();
  }
  // The camera fitted over the drained ground may lie inside the sea or the
  // land given back.
  raise_camera_out_of_terrain();
  HeightmapRenderer::invalidate();
}

void BuildingEditorMode::followNewWorld() {
  if (worldLaid == world_serial) return;
  worldLaid = world_serial;
  dropKeptTerrain();
  rebuildWorld = true;
  fitCamera();
}

// A quarter turn a second at 30 degrees of elevation.
void BuildingEditorMode::circleSun(float dt) {
  float a = std::atan2(getz(sky_sun_dir), getx(sky_sun_dir)) + dt * PI * 0.5f;
  set_sun_dir(make_vec4(std::cos(a) * 0.8660254f, 0.5f, std::sin(a) * 0.8660254f, 0.0f), true);
}

void BuildingEditorMode::releaseFileList() {
  popupOpen = closeFileList = false;
  if (fileList) PHYSFS_freeList(fileList);
  fileList = nullptr;
}

void BuildingEditorMode::update(float dt) {
  stepping = true;
  step(dt);
  stepping = false;
}

void BuildingEditorMode::step(float dt) {
  followNewWorld();
  if (popupOpen) cameraMode = false;
  messageTime -= dt;
  if (gameobj_func_table.update_game_menu) gameobj_func_table.update_game_menu(dt);
  store_prev_camera_state(dt);
  if (cameraMode) update_free_cam_fly(dt);
  keep_free_camera_near_origin();
  calc_free_cam_tm(&cur_view_itm, dt);
  if (!popupOpen) handle_game_keys(false);
  // Escape opened the game menu: no scheme laid again and no step behind it.
  if (cur_game_mode != this) return;
  bool testKey = isAppActive && !popupOpen && !cameraMode && button_up(B_test);
  if (testKey) rebuildWorld = true;
  stepPreviewBlink();
  if (rebuildWorld) rebuildTerrain(testKey);
  HeightmapRenderer::invalidate();
  update_sky(dt);
  add_step_task(new_update_world_task());
  if (moveSun) circleSun(dt);
  shouldHideMouse = cameraMode && !selectorOpen && !popupOpen;
  if (closeFileList) releaseFileList();
}

void BuildingEditorMode::render(float t) { world_with_postfx(t); }

void BuildingEditorMode::renderUI(float t) {
  if (gameobj_func_table.draw_game_menu) gameobj_func_table.draw_game_menu(t);
}
